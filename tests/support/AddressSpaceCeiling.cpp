#include "AddressSpaceCeiling.h"

#include <QFile>

AddressSpaceCeiling::AddressSpaceCeiling(qint64 headroom)
{
    const qint64 now = held();
    if (now <= 0 || now > (qint64(1) << 40) || ::getrlimit(RLIMIT_AS, &m_saved) != 0)
        return;
    struct rlimit lowered = m_saved;
    const rlim_t ceiling = rlim_t(now + headroom);
    if (m_saved.rlim_max != RLIM_INFINITY && m_saved.rlim_max < ceiling)
        return;
    lowered.rlim_cur = ceiling;
    m_active = ::setrlimit(RLIMIT_AS, &lowered) == 0;
}

AddressSpaceCeiling::~AddressSpaceCeiling()
{
    if (m_active)
        ::setrlimit(RLIMIT_AS, &m_saved);
}

qint64 AddressSpaceCeiling::held()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:")) {
            const QList<QByteArray> parts = line.mid(7).simplified().split(' ');
            bool ok = false;
            const qint64 kib = parts.value(0).toLongLong(&ok);
            return ok ? kib * 1024 : -1;
        }
    }
    return -1;
}
