// Text widths as the row index and the one-line field add them up: exactly what Qt's shaping
// gives for the same text, here for Latin letters, digits and spaces with combining marks, which
// are summed from a table where that is exact and shaped where it is not.

#include "FieldFont.h"
#include "TextMeasure.h"

#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QTest>
#include <thread>
#include <vector>

using namespace znk;
using znk::test::fieldFont;

namespace {

qreal shapedWidth(const QString &text) { return std::max<qreal>(0, QFontMetricsF(fieldFont()).horizontalAdvance(text)); }

QString marked(const char *written)
{
    // "a+0301+0323b": UTF-8 text, with marks given as four hex digits after '+'.
    QString out;
    QByteArray run;
    for (const char *p = written; *p;) {
        if (*p == '+') {
            out += QString::fromUtf8(run);
            run.clear();
            out += QChar(char16_t(QByteArray(p + 1, 4).toUInt(nullptr, 16)));
            p += 5;
        } else {
            run += *p++;
        }
    }
    return out + QString::fromUtf8(run);
}

} // namespace

class TestTextMeasure final : public QObject {
    Q_OBJECT

private slots:
    void markedWordsAreAsShaped_data();
    void markedWordsAreAsShaped();
    void randomMarkedWordsAreAsShaped_data();
    void randomMarkedWordsAreAsShaped();
    void shapedWordsAreFoundAgainAsShaped();
    void measuresOfOneFontShareWhatTheyLearn();
    void measuresOnThreadsLearnApartThenTogether();
};

void TestTextMeasure::markedWordsAreAsShaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("summed");
    auto row = [](const char *written, bool summed = true) { QTest::newRow(written) << marked(written) << summed; };
    // One to three marks on different letters, between kerned pairs, and in and out of
    // canonical order (below, then above, and the other way round).
    row("a+0301");
    row("n+0303");
    row("A+0316V");
    row("T+0331o");
    row("T+0308+0301o");
    row("L+0334+0335+0336T");
    row("k+0323+0301v+0300+0327+0328");
    row("z+0301+0323");
    row("z+0323+0301");
    row("Y+0301+0323+0331o");
    row("W+0362a+0360");
    row("ff+0338i");
    // The same letters precomposed and decomposed (NFC and NFD), and a precomposed letter with
    // a mark more.
    row("\xc3\xa1V");
    row("a+0301V");
    row("\xc3\x81V");
    row("A+0301V");
    row("\xc3\xb1o");
    row("n+0303o");
    row("\xc5\xbe+0301");
    row("\xc3\xa9+0301+0323");
    row("e+0323+0302");
    row("a+0338+0301V");
    row("A+0308+0304V");
    // Marks that decompose to others, and marks from beyond the block (shaped).
    row("a+0340V");
    row("A+0344V");
    row("A+1DC0V", false);
    row("A+20D7V", false);
    // The grapheme joiner (class 0, no glyph of its own): skipped between letters (AV kerned),
    // after marks and before them; keeping marks apart that would be reordered (above, joiner,
    // below), so that they do not compose with the letter either; at a piece's start and end.
    row("A+034FV");
    row("T+034Fo");
    row("A+0301+034FV");
    row("a+0323+034F+0301");
    row("a+0301+034F+0323b");
    // A letter and a mark that compose where nothing is between them, and a precomposed letter
    // whose mark would move after the one beyond the joiner.
    row("a+034F+0301");
    row("o+034F+031B");
    row("\xc3\xb6+034F+031B");
    row("i+034F+0307j");
    row("+034FA");
    row("A+034F");
    row("A+034F+034FV", false);
    // Marks on digits, on spaces and on nothing before them.
    row("1+0301 2+0336+0338");
    row("0+20E3", false);
    row(" +0301");
    row("a +0308b");
    row("+0301a");
    row("+0300+0301", false); // repeated: more marks on nothing than are summed
    row("V.+0301A");
}

void TestTextMeasure::markedWordsAreAsShaped()
{
    QFETCH(QString, text);
    QFETCH(bool, summed);
    // Once with the marks met for the first time, once with what the first measure learnt kept.
    TextMeasure measure(fieldFont());
    QCOMPARE(measure.segmentWidth(text), shapedWidth(text));
    QCOMPARE(measure.segmentWidth(text), shapedWidth(text));
    // A piece too long for the cache of shaped pieces is shaped each time it is measured,
    // unless it is summed: once its pairs are known it costs no shaping.
    const QString longer = text.repeated(80 / text.size() + 1);
    QCOMPARE(measure.segmentWidth(longer), shapedWidth(longer));
    const qsizetype shapings = measure.shapings();
    QCOMPARE(measure.segmentWidth(longer), shapedWidth(longer));
    QCOMPARE(measure.shapings() == shapings, summed);
}

// Words like the benchmark's "marks" text, from letters that kern among themselves, digits and
// spaces, each followed by none to three marks: from the whole block, and from a few that
// compose, reorder and join, with grapheme joiners among them.
void TestTextMeasure::randomMarkedWordsAreAsShaped_data()
{
    QTest::addColumn<QList<char16_t>>("marks");
    QList<char16_t> block;
    for (char16_t c = 0x300; c < 0x370; ++c)
        block << c;
    QTest::newRow("the block") << block;
    QTest::newRow("joiners") << QList<char16_t> { 0x34f, 0x34f, 0x34f, 0x300, 0x301, 0x308, 0x323, 0x31b, 0x327, 0x345, 0x310, 0x334, 0x362 };
}

void TestTextMeasure::randomMarkedWordsAreAsShaped()
{
    QFETCH(QList<char16_t>, marks);
    static const QString bases = QStringLiteral("aeiouncszdgrlmptkbvhjAVTWYLPFfo019 .,") + QString::fromUtf8("čšžéàøßĐŁ");
    QRandomGenerator random(20261219);
    TextMeasure measure(fieldFont());
    constexpr int Words = 4000;
    for (int word = 0; word < Words; ++word) {
        QString text;
        for (int i = 2 + random.bounded(8); i > 0; --i) {
            text += bases[random.bounded(int(bases.size()))];
            for (int m = random.bounded(4); m > 0; --m)
                text += QChar(marks[random.bounded(int(marks.size()))]);
        }
        // Each word, then the word with the spaces after it (as a row's end hangs them), with
        // the next word's start, or with more marks of its last letter's: summed on from the
        // word only where nothing joins its end.
        const QString after[] = { QString(), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral(" V"),
                                  QStringLiteral("T"), QString(QChar(char16_t(0x34f))) + u'a', QString(QChar(char16_t(0x301))) + u' ',
                                  QString(QChar(char16_t(0x323))) };
        for (const QString &more : { after[0], after[1 + word % 7] }) {
            const QString piece = text + more;
            const qreal fast = measure.segmentWidth(piece);
            const qreal shaped = shapedWidth(piece);
            if (fast != shaped)
                QFAIL(qPrintable(QStringLiteral("%1 (%2): %3, shaped %4")
                                     .arg(piece, QString::fromLatin1(piece.toUtf8().toHex(' ')), QString::number(fast, 'g', 10),
                                          QString::number(shaped, 'g', 10))));
        }
    }
}

// Words of scripts shaped whole, found again among many others (the same letters in other
// orders and lengths, with and without the spaces after them) with the width each has when shaped.
void TestTextMeasure::shapedWordsAreFoundAgainAsShaped()
{
    const QString letters[] = { QString::fromUtf8("कखगघनमयरलवसहािीुूेैोौं्"), QString::fromUtf8("ابتثجحخدذرزسشصضطظعغفقكلمنهوي"),
                                QString::fromUtf8("אבגדהוזחטיכלמנסעפצקרשת"), QString::fromUtf8("漢字かなカナ日本語") };
    QRandomGenerator random(20261219);
    std::vector<QString> words;
    for (const QString &script : letters) {
        for (int i = 0; i < 300; ++i) {
            QString word;
            for (int k = 1 + random.bounded(30); k > 0; --k)
                word += script[random.bounded(int(script.size()))];
            words.push_back(word);
            words.push_back(word + u' ');
        }
    }
    TextMeasure measure(fieldFont());
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < words.size(); ++i) {
            const QString &word = words[(i * 7919 + size_t(round) * 101) % words.size()];
            if (measure.segmentWidth(word) != shapedWidth(word))
                QFAIL(qPrintable(QStringLiteral("%1 in round %2: %3, shaped %4").arg(word).arg(round)
                                     .arg(measure.segmentWidth(word), 0, 'g', 10).arg(shapedWidth(word), 0, 'g', 10)));
        }
    }
}

// Both fields hold a measure of the same font: what one has shaped the other finds, while a
// measure of another font learns on its own, and the caches go with the font's last measure.
void TestTextMeasure::measuresOfOneFontShareWhatTheyLearn()
{
    const QString words[] = { QStringLiteral("Ljubljana"), marked("T+0331o+034F+0308"), QString::fromUtf8("漢字かな"),
                              QString::fromUtf8("שלום"), QString::fromUtf8("नमस्ते") };
    QFont other = fieldFont();
    other.setPixelSize(fieldFont().pixelSize() + 3);
    qsizetype learnt = 0;
    {
        TextMeasure memo(fieldFont());
        for (const QString &word : words)
            QCOMPARE(memo.segmentWidth(word), shapedWidth(word));
        learnt = memo.shapings();
        QVERIFY(learnt > 0);

        const TextMeasure edit(fieldFont());
        QCOMPARE(edit.shapings(), learnt);
        for (const QString &word : words)
            QCOMPARE(edit.segmentWidth(word), shapedWidth(word));
        QCOMPARE(edit.shapings(), learnt); // nothing shaped again
        QCOMPARE(memo.shapings(), learnt);

        const TextMeasure larger(other);
        QCOMPARE(larger.shapings(), 0);
        for (const QString &word : words)
            QCOMPARE(larger.segmentWidth(word), QFontMetricsF(other).horizontalAdvance(word));
        QVERIFY(larger.shapings() > 0);
        QCOMPARE(edit.shapings(), learnt); // the other font's shapings are its own

        TextMeasure copy = memo; // a field's measure replaced by another of the same font
        QCOMPARE(copy.segmentWidth(words[0]), shapedWidth(words[0]));
        QCOMPARE(copy.shapings(), learnt);
    }
    // Every measure of the font is gone: a new one starts from nothing.
    const TextMeasure afresh(fieldFont());
    QCOMPARE(afresh.shapings(), 0);
}

// Measures made for other threads read what the font has learnt without shaping it again and
// learn apart from it; once the threads are done, what they learnt is the font's, with the widths
// each thread measured (the same as shaped here).
void TestTextMeasure::measuresOnThreadsLearnApartThenTogether()
{
    QFont font = fieldFont();
    font.setPixelSize(19); // caches of its own, empty
    const QString known[] = { QStringLiteral("Ljubljana"), QString::fromUtf8("漢字かな"), QString::fromUtf8("שלום") };
    const QString fresh[] = { QString::fromUtf8("नमस्ते"), QString::fromUtf8("مرحبا"), marked("T+0331o+034F+0308"),
                              QString::fromUtf8("👩‍💻"), QStringLiteral("AVAToWa\u00ad") };
    TextMeasure shared(font);
    for (const QString &word : known)
        (void)shared.segmentWidth(word);
    (void)shared.softHyphenWidth();
    const qsizetype before = shared.shapings();
    const auto learntBefore = shared.learnt();

    constexpr int Threads = 3;
    struct Seen {
        std::vector<qreal> known;
        std::vector<qreal> fresh;
        qsizetype knownShapings { -1 };
        TextMeasure::Lessons lessons;
    };
    std::vector<Seen> seen(Threads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                TextMeasure mine = shared.forThread();
                for (const QString &word : known)
                    seen[t].known.push_back(mine.segmentWidth(word));
                seen[t].knownShapings = mine.shapings();
                // Each thread its own order, every word shaped by each.
                for (int i = 0; i < int(std::size(fresh)); ++i)
                    seen[t].fresh.push_back(mine.advance(fresh[(i + t) % std::size(fresh)], 0));
                std::rotate(seen[t].fresh.begin(), seen[t].fresh.end() - t, seen[t].fresh.end());
                seen[t].lessons = mine.lessons();
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    QCOMPARE(shared.shapings(), before); // nothing learnt while the threads ran
    QVERIFY(shared.learnt() == learntBefore);
    for (const Seen &s : seen) {
        QCOMPARE(s.knownShapings, 0);
        for (size_t i = 0; i < std::size(known); ++i)
            QCOMPARE(s.known[i], shared.segmentWidth(known[i]));
    }
    for (const Seen &s : seen)
        shared.learn(s.lessons);
    QVERIFY(shared.shapings() > before);
    const qsizetype after = shared.shapings();
    for (size_t i = 0; i < std::size(fresh); ++i) {
        const qreal here = shared.advance(fresh[i], 0);
        for (const Seen &s : seen)
            QCOMPARE(s.fresh[i], here);
    }
    QCOMPARE(shared.shapings(), after); // every fresh word was learnt from the threads
    const TextMeasure plain(font);
    for (size_t i = 0; i < std::size(fresh) - 1; ++i)
        QCOMPARE(plain.advance(fresh[i], 0), std::max<qreal>(0, QFontMetricsF(font).horizontalAdvance(fresh[i])));
}

QTEST_MAIN(TestTextMeasure)
#include "test_text_measure.moc"
