#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

// A panel of pages, of which one is shown at a time. It draws nothing: the
// controls of its pages are the window's own controls, placed at window
// coordinates above the panel, and the panel shows those of the current page
// and hides the others.
class PagePanel : public QWidget
{
    Q_OBJECT

public:
    explicit PagePanel(int pageCount, QWidget* parent = nullptr);

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // Puts a control on a page; it is shown only while that page is.
    void addToPage(int page, QWidget* control);
    int pageOf(const QWidget* control) const;

    int value() const { return m_value; }
    // Shows a page; values outside the pages change nothing.
    void setValue(int page);

private:
    void applyVisibility();

    std::vector<std::vector<QPointer<QWidget>>> m_pages;
    int m_value = 0;
};
