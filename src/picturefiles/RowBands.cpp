/*
 * Gathers rows made final into contiguous bands and tells PictureFile of each band once it reaches
 * bandRows or finish is called.
 */
#include "picturefiles/RowBands.h"

#include "picturefiles/PictureFile.h"

#include <algorithm>

// A band is the fewest rows reaching LeastBytes, kept between one and the height: 262144 bytes
// over 4096-byte lines gives 64 rows.
RowBands::RowBands(const QImage& image)
    : m_image(image)
    , m_bandRows(int(std::clamp<qsizetype>((LeastBytes + image.bytesPerLine() - 1) / std::max<qsizetype>(image.bytesPerLine(), 1),
                                           1, std::max(image.height(), 1))))
{
}

void RowBands::done(int first, int count)
{
    if (count <= 0)
        return;
    if (m_count > 0 && first == m_first + m_count) {
        m_count += count;
    } else if (m_count > 0 && first + count == m_first) {
        m_first = first;
        m_count += count;
    } else {
        // Rows that adjoin neither end of the band send the band held so far on first.
        finish();
        m_first = first;
        m_count = count;
    }
    if (m_count >= m_bandRows)
        finish();
}

void RowBands::finish()
{
    if (m_count > 0)
        PictureFile::tellRowsDone(m_image, m_first, m_count);
    m_count = 0;
}
