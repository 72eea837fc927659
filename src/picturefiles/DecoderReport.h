#pragma once

#include "platform/FrameworkException.h"
#include "platform/Picture.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <vector>

// What a decoding process says on its report pipe (DecoderProtocol.h),
// taken as it comes and believed only as far as it can be checked: the
// messages in the protocol's order, the frame the one this program read
// from the file itself, every row once and within it, a failure of a kind
// a reading can have. The picture's memory is taken only once the frame
// announced is that one, and the rows are read straight into it.
class DecoderReport
{
public:
    enum class State
    {
        Going,
        Done,    // every row is in
        Failed,  // the process said why it could not read the file
        Broken,  // it said what no decoding process says
        NotOurs, // it announced a picture of a file whose frame this program could not read
    };

    // `frame` is this program's own reading; invalid where it could not.
    explicit DecoderReport(QSize frame);

    State state() const { return m_state; }
    PicturePtr picture() const { return m_picture; }
    FrameworkException::Kind failureKind() const { return m_failureKind; }
    const QString& failure() const { return m_failure; }

    // Reads what `fd` holds now, rows straight into the picture; false at
    // its end. Throws what taking the picture's memory throws.
    bool readFrom(int fd);
    // Takes bytes read elsewhere.
    void take(const char* data, qsizetype size);

private:
    void takeSaid();
    void message(std::uint8_t type, const char* payload, std::uint32_t length);

    QSize m_frame;
    State m_state = State::Going;
    QByteArray m_said;
    PicturePtr m_picture;
    std::vector<bool> m_received;
    int m_rowsReceived = 0;
    uchar* m_bandAt = nullptr;
    qint64 m_bandLeft = 0;
    FrameworkException::Kind m_failureKind = FrameworkException::Kind::UnsupportedFormat;
    QString m_failure;
};
