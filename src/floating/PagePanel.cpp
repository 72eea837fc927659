/*
 * Shows one page of controls at a time by switching the visibility of controls it only tracks, not
 * owns. It holds them through QPointer, so a control deleted elsewhere is skipped rather than
 * touched. addToPage sets a new control's visibility at once, and setValue reapplies it to every
 * page.
 */
#include "floating/PagePanel.h"

PagePanel::PagePanel(int pageCount, QWidget* parent) : QWidget(parent), m_pages(static_cast<size_t>(pageCount))
{
    // The panel lies under its controls, so it takes neither the mouse nor focus and cannot steal
    // their clicks or keys.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void PagePanel::addToPage(int page, QWidget* control)
{
    if (page < 0 || page >= pageCount() || !control)
        return;
    m_pages[static_cast<size_t>(page)].push_back(control);
    control->setVisible(page == m_value);
}

int PagePanel::pageOf(const QWidget* control) const
{
    for (size_t page = 0; page < m_pages.size(); ++page) {
        for (const QPointer<QWidget>& w : m_pages[page]) {
            if (w == control)
                return static_cast<int>(page);
        }
    }
    return -1;
}

void PagePanel::setValue(int page)
{
    // Asking for the page already shown returns early, so nothing is hidden or shown again.
    if (page < 0 || page >= pageCount() || page == m_value)
        return;
    m_value = page;
    applyVisibility();
}

void PagePanel::applyVisibility()
{
    // Hide before showing, so that focus never lands on a control of a page
    // that is going away.
    for (size_t page = 0; page < m_pages.size(); ++page) {
        if (static_cast<int>(page) == m_value)
            continue;
        for (const QPointer<QWidget>& w : m_pages[page]) {
            if (w)
                w->hide();
        }
    }
    for (const QPointer<QWidget>& w : m_pages[static_cast<size_t>(m_value)]) {
        if (w)
            w->show();
    }
}
