#pragma once

#include <QImage>

// The rows of the picture a reading gives back that its reader has made
// final, told to whoever listens to the reading (PictureFile::Progress) a
// band at a time: the decoding process hands each band on and gives its
// memory up, so that the two processes together hold little more than the
// one picture. A band is at least LeastBytes of rows, so that a picture of
// narrow rows is not told row by row; a reader whose decoder gives larger
// pieces tells them as they come.
//
// Only a reader that writes each row of the picture it gives back once,
// and never reads it again, tells its rows; never one whose picture is
// made again afterwards (laid over a matte, converted, turned).
class RowBands
{
public:
    static constexpr qsizetype LeastBytes = qsizetype(256) << 10;

    // For the rows of `image`, which must outlive this.
    explicit RowBands(const QImage& image);
    RowBands(const RowBands&) = delete;
    RowBands& operator=(const RowBands&) = delete;

    // Rows `first` to `first + count - 1` are final. Rows may come from
    // the top or from the bottom; a row that does not follow the band so
    // far starts a new one.
    void done(int first, int count);
    // Tells the rows held back: once the last row is made.
    void finish();

    // Rows of a band at least LeastBytes long.
    int bandRows() const { return m_bandRows; }

private:
    const QImage& m_image;
    int m_bandRows;
    int m_first = 0;
    int m_count = 0;
};
