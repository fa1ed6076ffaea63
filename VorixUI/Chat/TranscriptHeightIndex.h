#pragma once

#include <QtGlobal>

#include <vector>

// The heights of the transcript's rows and the running sums over them (a Fenwick tree), so the
// view finds a row's top and the row at a given offset in logarithmic time however long the
// session. Heights are 64-bit: a long session can be taller than a widget or a scroll bar range.
class TranscriptHeightIndex
{
public:
    // Replaces every height, in linear time.
    void reset(const std::vector<qint64>& heights);
    void set(int row, qint64 height);
    // Keeps the first `count` rows; the sums over them stay as they are.
    void truncate(int count);
    // Adds a row at the end, in logarithmic time.
    void append(qint64 height);

    int size() const { return int(m_heights.size()); }
    qint64 height(int row) const { return m_heights[size_t(row)]; }
    // The sum of the heights of the rows before `row` (0 for row 0, the total for size()).
    qint64 top(int row) const;
    qint64 total() const { return m_total; }
    // The row that covers offset `y`: 0 above the first row, the last row below the end, -1 when
    // there are no rows. A row of height 0 never covers an offset.
    int rowAt(qint64 y) const;

private:
    std::vector<qint64> m_heights;
    std::vector<qint64> m_tree;
    qint64 m_total = 0;
};
