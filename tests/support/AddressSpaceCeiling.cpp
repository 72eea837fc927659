#include "AddressSpaceCeiling.h"

#include <QFile>

namespace {

// GCC says so with a macro of its own, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif
#else
constexpr bool underSanitizer = false;
#endif

} // namespace

AddressSpaceCeiling::AddressSpaceCeiling(qint64 headroom)
{
    if (underSanitizer)
        return;
    // A terabyte held is a sanitizer's shadow all the same, in a process
    // whose sanitizer came from elsewhere than this file's build.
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

bool AddressSpaceCeiling::canBeSet()
{
    return AddressSpaceCeiling(qint64(256) << 20).active();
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
