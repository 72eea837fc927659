#include "platform/UserDialogs.h"

#include "platform/QtUserDialogs.h"

namespace {
std::unique_ptr<UserDialogs>& current()
{
    static std::unique_ptr<UserDialogs> dialogs;
    return dialogs;
}
} // namespace

UserDialogs::~UserDialogs() = default;

UserDialogs& UserDialogs::instance()
{
    auto& dialogs = current();
    if (!dialogs)
        dialogs = std::make_unique<QtUserDialogs>();
    return *dialogs;
}

void UserDialogs::setInstance(std::unique_ptr<UserDialogs> dialogs)
{
    current() = std::move(dialogs);
}
