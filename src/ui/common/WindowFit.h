#pragma once

class QAbstractItemView;
class QTabWidget;
class QWidget;

// Opening sizes that show what a window holds: list columns as wide as their widest cell or
// header title, a window wide enough for its columns or tab row, and never wider than the screen.
class WindowFit {
public:
    // Every column of a tree or table as wide as its contents and its header title.
    static void fitColumns(QAbstractItemView* view);
    // The width the view's visible columns need, header titles included, without scrolling.
    static int contentWidth(const QAbstractItemView* view);
    // Widens window, shown or not yet, until view shows its columns whole; the screen's width is
    // the limit, beyond it the list scrolls.
    static void widenToShow(QWidget* window, QAbstractItemView* view);
    // Tab titles are never cut short or scrolled: the tab row holds them all and the window is at
    // least as wide as that row.
    static void showWholeTabRow(QTabWidget* tabs);
};
