// The runs of one letter the row index keeps through edits: wherever it is asked, a kept run
// answers as reading the store from scratch would, after any edit before, inside, at the edge of
// or after the runs it holds.

#include "LetterRuns.h"
#include "TextStore.h"

#include <QRandomGenerator>
#include <QTest>

using namespace znk;

class TestLetterRuns final : public QObject {
    Q_OBJECT

private slots:
    void runsFollowEdits_data();
    void runsFollowEdits();
    void editsAtARunsEdges_data();
    void editsAtARunsEdges();
};

void TestLetterRuns::runsFollowEdits_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

// Random edits (letters that continue runs or cut them, other units, deletions), each followed by
// questions from random places and from inside the runs, for each letter.
void TestLetterRuns::runsFollowEdits()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TextStore store(QString(20000, QLatin1Char('a')) + QStringLiteral("b") + QString(9000, QLatin1Char('b')));
    LetterRuns runs;
    const char16_t letters[] = { u'a', u'b' };
    auto ask = [&](qsizetype from, qsizetype to, char16_t c) {
        const qsizetype kept = runs.end(store, from, to, c);
        const qsizetype read = sameUnitsEnd(store, from, to, c);
        QCOMPARE(kept, read);
    };
    for (int step = 0; step < 400; ++step) {
        QString piece;
        switch (random.bounded(5)) {
        case 0: piece = QString(random.bounded(1, 3), QLatin1Char('a')); break;
        case 1: piece = QString(random.bounded(1, 3000), QLatin1Char('b')); break;
        case 2: piece = QStringLiteral("x"); break;
        case 3: piece = QString(random.bounded(1, 5000), QLatin1Char('a')); break;
        default: break; // a deletion only
        }
        const qsizetype units = store.units();
        const qsizetype pos = random.bounded(int(units + 1));
        const qsizetype removed = piece.isEmpty() || random.bounded(4) == 0 ? std::min<qsizetype>(units - pos, random.bounded(1, 40)) : 0;
        const TextEdit edit = store.replace(pos, removed, piece);
        runs.follow(store, edit);
        for (int q = 0; q < 12 && store.units() > 0; ++q) {
            const qsizetype from = random.bounded(int(store.units()));
            const qsizetype to = random.bounded(2) ? store.units() : from + random.bounded(int(store.units() - from) + 1);
            ask(from, to, letters[random.bounded(2)]);
            // Right around the edit, where a kept run is cut or moved.
            const qsizetype near = std::clamp<qsizetype>(edit.position + random.bounded(-3, 4), 0, store.units() - 1);
            ask(near, store.units(), store.at(near).unicode());
        }
    }
}

void TestLetterRuns::editsAtARunsEdges_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    // The text: 3000 units of 'a' from 1000, 'x' around them; the run is known before the edit.
    QTest::newRow("a letter just before the run") << 999 << 0 << QStringLiteral("a");
    QTest::newRow("a letter at the run's start") << 1000 << 0 << QStringLiteral("a");
    QTest::newRow("another unit at the run's start") << 1000 << 0 << QStringLiteral("y");
    QTest::newRow("the unit before the run removed") << 999 << 1 << QString();
    QTest::newRow("a letter at the run's end continues it") << 4000 << 0 << QStringLiteral("aa");
    QTest::newRow("another unit at the run's end") << 4000 << 0 << QStringLiteral("y");
    QTest::newRow("the unit after the run removed: the next run joins") << 4000 << 1 << QString();
    QTest::newRow("the unit after the run made a letter") << 4000 << 1 << QStringLiteral("a");
    QTest::newRow("another unit in its middle") << 2500 << 0 << QStringLiteral("y");
    QTest::newRow("the same letter in its middle") << 2500 << 0 << QStringLiteral("a");
    QTest::newRow("its middle removed") << 2000 << 500 << QString();
    QTest::newRow("its middle replaced by the same letter") << 2000 << 500 << QStringLiteral("a");
    QTest::newRow("across its start") << 990 << 20 << QStringLiteral("y");
    QTest::newRow("across its end") << 3990 << 20 << QStringLiteral("a");
    QTest::newRow("the whole run removed") << 1000 << 3000 << QString();
}

void TestLetterRuns::editsAtARunsEdges()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    TextStore store(QString(1000, QLatin1Char('x')) + QString(3000, QLatin1Char('a')) + QStringLiteral("x")
                    + QString(2000, QLatin1Char('a')) + QString(500, QLatin1Char('x')));
    LetterRuns runs;
    QCOMPARE(runs.end(store, 1000, store.units(), u'a'), 4000);
    QCOMPARE(runs.end(store, 4001, store.units(), u'a'), 6001);
    runs.follow(store, store.replace(position, removed, inserted));
    for (qsizetype from = 0; from < store.units(); from += 7) {
        QCOMPARE(runs.end(store, from, store.units(), u'a'), sameUnitsEnd(store, from, store.units(), u'a'));
        QCOMPARE(runs.end(store, from, std::min(store.units(), from + 1500), u'a'),
                 sameUnitsEnd(store, from, std::min(store.units(), from + 1500), u'a'));
    }
}

QTEST_MAIN(TestLetterRuns)
#include "test_letter_runs.moc"
