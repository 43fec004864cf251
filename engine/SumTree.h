// A balanced tree of leaves with a summary in every node, for the text store (leaves of text)
// and the row index (leaves of hard lines). Nodes are immutable once built and shared between
// trees, so a copy costs O(1) and an edit copies only the path it changes.
//
// Traits provide:
//   Leaf, Item (what a leaf is a sequence of), View (a range of items to insert), Summary,
//   summarize(const Leaf &), combine(Summary, Summary) (in order; the identity is Summary{}),
//   size(Summary) (items), leafSize(Leaf), build(View first, View second...) via
//   appendTo(Leaf &, View), viewOf(const Leaf &, from, count), MaxLeaf, TargetLeaf, MinLeaf;
//   optionally leafThreads(leaves) (how many threads make that many new leaves, Workers.h) and
//   leafBatch() (how many leaves a thread takes at a time), for leaves whose summaries may be
//   made on any thread, and share(Leaf &, View) (makes the leaf refer to the view's items where
//   they are, if it can, instead of copying them).
#pragma once

#include "Workers.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <vector>

namespace znk::detail {

template <class Traits, size_t MaxChildren = 16, size_t MinChildren = 4>
class SumTree {
    static_assert(MinChildren >= 2 && MaxChildren * 3 / 4 >= MinChildren, "the fan-out leaves room to group");
public:
    using Leaf = typename Traits::Leaf;
    using View = typename Traits::View;
    using Summary = typename Traits::Summary;

    struct Node {
        Summary sum {};
        int height { 0 };
        Leaf leaf {};
        std::vector<std::shared_ptr<const Node>> children;
    };
    using Ptr = std::shared_ptr<const Node>;

    SumTree() : m_root(makeLeaf(Leaf {})) {}
    explicit SumTree(View items) { m_root = rootOf(chunk(items, View {}, View {})); }

    [[nodiscard]] const Summary &summary() const noexcept { return m_root->sum; }
    [[nodiscard]] qsizetype size() const noexcept { return Traits::size(m_root->sum); }
    [[nodiscard]] const Ptr &root() const noexcept { return m_root; }

    // A tree of leaves made one after the other, each of 1 to MaxLeaf items, so that a long
    // sequence is built without being held whole anywhere first.
    class Builder {
    public:
        void push(Leaf leaf) { m_leaves.push_back(makeLeaf(std::move(leaf))); }
        // Everything `other` was given, after what this one was (its leaves moved, not copied);
        // `other` starts again empty.
        void append(Builder &&other)
        {
            if (m_leaves.empty())
                m_leaves = std::move(other.m_leaves);
            else
                m_leaves.insert(m_leaves.end(), std::make_move_iterator(other.m_leaves.begin()),
                                std::make_move_iterator(other.m_leaves.end()));
            other.m_leaves.clear();
        }
        [[nodiscard]] SumTree finish()
        {
            SumTree tree;
            tree.m_root = rootOf(std::move(m_leaves));
            m_leaves.clear();
            return tree;
        }

    private:
        std::vector<Ptr> m_leaves;
    };

    // Replaces [from, from + count) with `items`; from and count must lie within the tree.
    void replace(qsizetype from, qsizetype count, View items)
    {
        m_root = rootOf(edit(m_root, from, count, items));
    }

    // Descends to the first leaf whose prefix summary (everything up to and including it)
    // satisfies `stop`; returns it with the summary of everything before it. If none does,
    // the last leaf. `stop` must be monotone along the sequence.
    template <class Stop>
    const Node &locate(Stop stop, Summary &before) const
    {
        before = Summary {};
        const Node *node = m_root.get();
        while (node->height > 0) {
            size_t i = 0;
            for (; i + 1 < node->children.size(); ++i) {
                const Summary through = Traits::combine(before, node->children[i]->sum);
                if (stop(through))
                    break;
                before = through;
            }
            node = node->children[i].get();
        }
        return *node;
    }

    // Calls visit(leaf, offsetOfLeaf, summaryBefore) for each leaf overlapping [from, to), in
    // order, until it returns false.
    template <class Visit>
    void forEachLeaf(qsizetype from, qsizetype to, Visit &&visit) const
    {
        Summary before {};
        walk(*m_root, 0, from, to, before, visit);
    }

    // Whether the tree is sound: every summary is its leaf's or the combination of its
    // children's, every leaf lies at the same depth, no leaf is empty or over MaxLeaf and no
    // node has more than MaxChildren children. For tests and fuzzers, after each edit; needs
    // Summary to compare with ==.
    [[nodiscard]] bool checkInvariants() const
    {
        if (m_root->height == 0)
            return m_root->sum == Traits::summarize(m_root->leaf) && Traits::leafSize(m_root->leaf) <= Traits::MaxLeaf;
        return soundNode(*m_root);
    }

private:
    static bool soundNode(const Node &node)
    {
        if (node.height == 0)
            return node.sum == Traits::summarize(node.leaf) && Traits::leafSize(node.leaf) > 0
                && Traits::leafSize(node.leaf) <= Traits::MaxLeaf;
        if (node.children.empty() || node.children.size() > MaxChildren)
            return false;
        Summary sum {};
        for (const Ptr &child : node.children) {
            if (child->height != node.height - 1 || !soundNode(*child))
                return false;
            sum = Traits::combine(sum, child->sum);
        }
        return sum == node.sum;
    }

    template <class Visit>
    static bool walk(const Node &node, qsizetype offset, qsizetype from, qsizetype to, Summary &before, Visit &visit)
    {
        if (node.height == 0) {
            const bool go = visit(node.leaf, offset, before);
            before = Traits::combine(before, node.sum);
            return go;
        }
        for (const Ptr &child : node.children) {
            const qsizetype size = Traits::size(child->sum);
            if (offset + size > from && offset < to) {
                if (!walk(*child, offset, from, to, before, visit))
                    return false;
            } else {
                before = Traits::combine(before, child->sum);
            }
            offset += size;
            if (offset >= to && offset > from)
                return true;
        }
        return true;
    }

    static Ptr makeLeaf(Leaf leaf)
    {
        auto node = std::make_shared<Node>();
        node->sum = Traits::summarize(leaf);
        node->leaf = std::move(leaf);
        return node;
    }

    static Ptr makeInner(std::vector<Ptr> children)
    {
        auto node = std::make_shared<Node>();
        node->height = children.front()->height + 1;
        for (const Ptr &child : children)
            node->sum = Traits::combine(node->sum, child->sum);
        node->children = std::move(children);
        return node;
    }

    // Leaves holding a, b and c one after the other, cut into pieces of about TargetLeaf. Where
    // the traits say so (leafThreads(leaves) > 1), the leaves are made on several threads, each
    // taking the next leafBatch() leaves not taken; a leaf is the same whichever thread makes it.
    static std::vector<Ptr> chunk(View a, View b, View c)
    {
        const qsizetype total = Traits::viewSize(a) + Traits::viewSize(b) + Traits::viewSize(c);
        std::vector<Ptr> leaves;
        if (total == 0)
            return leaves;
        const qsizetype pieces = total <= Traits::MaxLeaf ? 1 : (total + Traits::TargetLeaf - 1) / Traits::TargetLeaf;
        const View parts[] = { a, b, c };
        // Leaf p holds the items [total * p / pieces, total * (p + 1) / pieces) of the three.
        const auto leafAt = [&](qsizetype p) {
            qsizetype inPart = total * p / pieces;
            qsizetype want = total * (p + 1) / pieces - inPart;
            int part = 0;
            while (inPart >= Traits::viewSize(parts[part]))
                inPart -= Traits::viewSize(parts[part++]);
            Leaf leaf;
            // A leaf that lies in one part may share that part's items rather than copy them.
            if constexpr (requires { Traits::share(leaf, parts[part]); }) {
                if (inPart + want <= Traits::viewSize(parts[part])
                    && Traits::share(leaf, Traits::slice(parts[part], inPart, want)))
                    return makeLeaf(std::move(leaf));
            }
            Traits::reserve(leaf, want);
            while (want > 0) {
                const qsizetype available = Traits::viewSize(parts[part]) - inPart;
                if (available == 0) {
                    ++part;
                    inPart = 0;
                    continue;
                }
                const qsizetype take = std::min(available, want);
                Traits::appendTo(leaf, Traits::slice(parts[part], inPart, take));
                inPart += take;
                want -= take;
            }
            return makeLeaf(std::move(leaf));
        };
        leaves.resize(size_t(pieces));
        int threads = 1;
        if constexpr (requires { Traits::leafThreads(pieces); })
            threads = Traits::leafThreads(pieces);
        if (threads <= 1) {
            for (qsizetype p = 0; p < pieces; ++p)
                leaves[size_t(p)] = leafAt(p);
            return leaves;
        }
        qsizetype batch = 1;
        if constexpr (requires { Traits::leafBatch(); })
            batch = std::max<qsizetype>(1, Traits::leafBatch());
        std::atomic<qsizetype> next { 0 };
        runOnThreads(threads, [&](int) {
            try {
                for (;;) {
                    const qsizetype first = next.fetch_add(batch, std::memory_order_relaxed);
                    if (first >= pieces)
                        return;
                    for (qsizetype p = first; p < std::min(pieces, first + batch); ++p)
                        leaves[size_t(p)] = leafAt(p);
                }
            } catch (...) {
                next.store(pieces, std::memory_order_relaxed); // the others stop at their next batch
                throw;
            }
        });
        return leaves;
    }

    // Nodes of one height grouped under parents of the next.
    static std::vector<Ptr> group(std::vector<Ptr> nodes)
    {
        std::vector<Ptr> parents;
        const size_t n = nodes.size();
        const size_t count = n <= MaxChildren ? 1 : (n + MaxChildren * 3 / 4 - 1) / (MaxChildren * 3 / 4);
        for (size_t p = 0; p < count; ++p) {
            const size_t from = n * p / count;
            const size_t to = n * (p + 1) / count;
            parents.push_back(makeInner(std::vector<Ptr>(nodes.begin() + ptrdiff_t(from), nodes.begin() + ptrdiff_t(to))));
        }
        return parents;
    }

    static Ptr rootOf(std::vector<Ptr> nodes)
    {
        if (nodes.empty())
            return makeLeaf(Leaf {});
        while (nodes.size() > 1)
            nodes = group(std::move(nodes));
        Ptr root = nodes.front();
        while (root->height > 0 && root->children.size() == 1)
            root = root->children.front();
        return root;
    }

    static bool underfull(const Node &node)
    {
        return node.height == 0 ? Traits::leafSize(node.leaf) < Traits::MinLeaf : node.children.size() < MinChildren;
    }

    // Two neighbours of one height as one or two balanced nodes.
    static std::vector<Ptr> merge(const Ptr &a, const Ptr &b)
    {
        if (a->height == 0)
            return chunk(Traits::viewOf(a->leaf), Traits::viewOf(b->leaf), View {});
        std::vector<Ptr> children = a->children;
        children.insert(children.end(), b->children.begin(), b->children.end());
        return group(std::move(children));
    }

    static std::vector<Ptr> edit(const Ptr &node, qsizetype from, qsizetype count, View items)
    {
        if (node->height == 0) {
            const View whole = Traits::viewOf(node->leaf);
            const qsizetype size = Traits::viewSize(whole);
            if (count == 0 && Traits::viewSize(items) == 0)
                return { node };
            return chunk(Traits::slice(whole, 0, from), items, Traits::slice(whole, from + count, size - from - count));
        }
        std::vector<Ptr> out;
        out.reserve(node->children.size() + 4);
        size_t firstNew = 0;
        size_t endNew = 0;
        qsizetype offset = 0;
        bool inserted = false;
        for (const Ptr &child : node->children) {
            const qsizetype size = Traits::size(child->sum);
            const qsizetype start = offset;
            offset += size;
            const bool touches = !inserted ? from <= start + size : (count > 0 && start < from + count);
            if (!touches || (inserted && count == 0)) {
                out.push_back(child);
                continue;
            }
            if (!inserted) {
                firstNew = out.size();
                const qsizetype local = from - start;
                const qsizetype take = std::min(count, size - local);
                std::vector<Ptr> made = edit(child, local, take, items);
                out.insert(out.end(), made.begin(), made.end());
                count -= take;
                from = offset; // what is left to remove starts at the next child
                inserted = true;
            } else if (count >= size) {
                count -= size;
                from = offset;
            } else {
                std::vector<Ptr> made = edit(child, 0, count, View {});
                out.insert(out.end(), made.begin(), made.end());
                count = 0;
            }
            endNew = out.size();
        }
        // The new nodes may be small: join each with a neighbour.
        size_t hi = std::min(out.size(), endNew + 1);
        for (size_t i = firstNew == 0 ? 0 : firstNew - 1; i < hi;) {
            if (out.size() < 2 || !underfull(*out[i])) {
                ++i;
                continue;
            }
            const size_t left = i + 1 < out.size() ? i : i - 1;
            const std::vector<Ptr> joined = merge(out[left], out[left + 1]);
            out.erase(out.begin() + ptrdiff_t(left), out.begin() + ptrdiff_t(left + 2));
            out.insert(out.begin() + ptrdiff_t(left), joined.begin(), joined.end());
            hi = std::min(out.size(), hi + joined.size() - 1);
            i = left;
        }
        if (out.empty())
            return {};
        return group(std::move(out));
    }

    Ptr m_root;
};

} // namespace znk::detail
