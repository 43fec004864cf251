// The tree under the text store, the row index and the line metrics, with leaves of a few units
// and a fan-out of four, so that a short text already makes a tree several levels deep: random
// edits keep the content and the tree sound (SumTree::checkInvariants) after each one.

#include "SumTree.h"

#include <QRandomGenerator>
#include <QString>
#include <QTest>

namespace {

// Units and an order-sensitive hash of them, so that a summary combined in the wrong order or
// from the wrong children differs.
struct HashSummary {
    qsizetype units { 0 };
    quint64 hash { 0 };
    quint64 power { 1 };
    bool operator==(const HashSummary &) const = default;
};

struct TinyTraits {
    using Leaf = QString;
    using View = QStringView;
    using Summary = HashSummary;
    static constexpr qsizetype MaxLeaf = 4;
    static constexpr qsizetype TargetLeaf = 3;
    static constexpr qsizetype MinLeaf = 1;
    static constexpr quint64 Base = 1000003;

    static Summary summarize(const QString &leaf)
    {
        Summary s;
        for (QChar c : leaf)
            s = combine(s, Summary { 1, c.unicode(), Base });
        return s;
    }
    static Summary combine(const Summary &a, const Summary &b)
    {
        return { a.units + b.units, a.hash * b.power + b.hash, a.power * b.power };
    }
    static qsizetype size(const Summary &s) { return s.units; }
    static qsizetype leafSize(const QString &leaf) { return leaf.size(); }
    static qsizetype viewSize(QStringView v) { return v.size(); }
    static QStringView viewOf(const QString &leaf) { return leaf; }
    static QStringView slice(QStringView v, qsizetype from, qsizetype count) { return v.sliced(from, count); }
    static void reserve(QString &leaf, qsizetype n) { leaf.reserve(n); }
    static void appendTo(QString &leaf, QStringView v) { leaf.append(v); }
};

using TinyTree = znk::detail::SumTree<TinyTraits, 4, 2>;

QString contentOf(const TinyTree &tree)
{
    QString out;
    tree.forEachLeaf(0, tree.size(), [&](const QString &leaf, qsizetype, const HashSummary &) {
        out += leaf;
        return true;
    });
    return out;
}

} // namespace

class TestSumTree final : public QObject {
    Q_OBJECT
private slots:
    void deepTreeStaysSoundUnderRandomEdits();
};

void TestSumTree::deepTreeStaysSoundUnderRandomEdits()
{
    QString mirror = QStringLiteral("Kratko besedilo, ki naredi globoko drevo iz majhnih listov.");
    TinyTree tree(mirror);
    QVERIFY(tree.checkInvariants());
    QVERIFY2(tree.root()->height >= 3, "a short text must make a deep tree");
    QCOMPARE(contentOf(tree), mirror);

    QRandomGenerator random(19);
    const QString alphabet = QStringLiteral("abc \r\n");
    int maxHeight = 0;
    for (int step = 0; step < 4000; ++step) {
        const qsizetype from = random.bounded(int(mirror.size() + 1));
        const qsizetype count = random.bounded(int(std::min<qsizetype>(mirror.size() - from, 12) + 1));
        QString items;
        // Shrink now and then so the tree also loses levels, and grow back.
        const int grow = mirror.size() > 400 ? 4 : mirror.size() < 20 ? 30 : 14;
        for (int i = random.bounded(grow); i > 0; --i)
            items += alphabet[random.bounded(int(alphabet.size()))];
        tree.replace(from, count, items);
        mirror.replace(from, count, items);
        QVERIFY2(tree.checkInvariants(), qPrintable(QStringLiteral("step %1").arg(step)));
        QCOMPARE(tree.size(), mirror.size());
        QCOMPARE(contentOf(tree), mirror);
        QCOMPARE(tree.summary(), TinyTraits::summarize(mirror));
        maxHeight = std::max(maxHeight, tree.root()->height);
    }
    QVERIFY(maxHeight >= 4);
}

QTEST_APPLESS_MAIN(TestSumTree)
#include "test_sum_tree.moc"
