#include "TranscriptHeightIndex.h"

void TranscriptHeightIndex::reset(const std::vector<qint64>& heights)
{
    // Fresh vectors, not assignments into the old ones: a shorter list (another session) does not
    // keep the room of a longer one.
    m_heights = std::vector<qint64>(heights);
    m_tree = std::vector<qint64>(heights);
    m_total = 0;
    const size_t n = m_tree.size();
    for (size_t i = 0; i < n; ++i) {
        m_total += m_heights[i];
        const size_t parent = i | (i + 1);
        if (parent < n)
            m_tree[parent] += m_tree[i];
    }
}

void TranscriptHeightIndex::set(int row, qint64 height)
{
    const qint64 delta = height - m_heights[size_t(row)];
    if (delta == 0)
        return;
    m_heights[size_t(row)] = height;
    m_total += delta;
    for (size_t i = size_t(row); i < m_tree.size(); i |= i + 1)
        m_tree[i] += delta;
}

void TranscriptHeightIndex::truncate(int count)
{
    if (count >= size())
        return;
    // A node covers rows up to its own index only, so the nodes of the kept rows stay right.
    for (int row = count; row < size(); ++row)
        m_total -= m_heights[size_t(row)];
    m_heights.resize(size_t(count));
    m_tree.resize(size_t(count));
}

void TranscriptHeightIndex::append(qint64 height)
{
    // Node i sums the rows from (i & (i + 1)) to i.
    const int row = size();
    const qint64 node = top(row) - top(row & (row + 1)) + height;
    m_heights.push_back(height);
    m_tree.push_back(node);
    m_total += height;
}

qint64 TranscriptHeightIndex::top(int row) const
{
    qint64 sum = 0;
    for (int i = row - 1; i >= 0; i = (i & (i + 1)) - 1)
        sum += m_tree[size_t(i)];
    return sum;
}

int TranscriptHeightIndex::rowAt(qint64 y) const
{
    const int n = size();
    if (n == 0)
        return -1;
    if (y < 0)
        return 0;
    // Binary lifting over the implicit tree: the number of leading rows whose sum is <= y.
    int position = 0;
    int step = 1;
    while (step * 2 <= n)
        step *= 2;
    qint64 remaining = y;
    for (; step > 0; step /= 2) {
        const int next = position + step;
        if (next <= n && m_tree[size_t(next - 1)] <= remaining) {
            position = next;
            remaining -= m_tree[size_t(next - 1)];
        }
    }
    return position >= n ? n - 1 : position;
}
