// Spell checking's cost on the window's thread, in a note of 50000
// characters (the most the text box takes), against the same text box
// without checking, in the same run. Offscreen, so it needs no display:
//
//   jotterly-spellingbench [name...] [--repeats N]
//
//   keystroke-paragraphs  typing at the end of a note of paragraphs of some
//                         400 characters: the keystroke's check (the time
//                         beyond the unchecked box's), at most 1 ms
//   keystroke-one-paragraph  the same in a note that is one paragraph
//   show-known            showing the note until it is painted, its words
//                         checked before: at most 1.2 times the unchecked
//   show-new              the same, every word new to the checker
//
// The boxes are the window's text box with its font and size; English is
// the checked language. The settings and personal words go to a temporary
// folder.

#include "contentcheck.h"
#include "measurement.h"
#include "speller.h"
#include "textboxes.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using namespace bench;

constexpr int kNoteLength = 50000;

// English words, one in a hundred of them misspelt, as a note would have
// them.
const char* const kWords[] = {
    "the",     "quick",    "brown",  "fox",     "jumps",    "over",     "lazy",     "dog",    "and",     "then",
    "it",      "runs",     "far",    "away",    "into",     "woods",    "where",    "nobody", "can",     "find",
    "meeting", "notes",    "about",  "project", "budget",   "schedule", "remember", "to",     "call",    "Anna",
    "tomorrow", "morning", "buy",    "milk",    "bread",    "coffee",   "we",       "should", "write",   "letter",
    "before",  "Friday",   "because", "office", "closes",   "early",    "with",     "from",   "there",   "their"};
const char* const kMisspelt[] = {"recieve", "teh", "adress", "untill", "seperate"};

QString note(int length, int paragraph, quint32 seed, bool newWords) {
  QRandomGenerator random(seed);
  QString text;
  int sinceBreak = 0;
  while (text.size() < length) {
    QString word = random.bounded(100) == 0 ? QLatin1String(kMisspelt[random.bounded(int(std::size(kMisspelt)))])
                                            : QLatin1String(kWords[random.bounded(int(std::size(kWords)))]);
    if (newWords)  // letters no dictionary knows, so every word is new
      for (int i = 0; i < 3; ++i)
        word += QChar(u'a' + random.bounded(26));
    text += word;
    sinceBreak += int(word.size()) + 1;
    if (paragraph > 0 && sinceBreak >= paragraph) {
      text += QLatin1String(".\r\n");
      sinceBreak = 0;
    } else {
      text += QLatin1Char(' ');
    }
  }
  text.truncate(length);
  return text;
}

QString microseconds(double seconds) { return QString::number(seconds * 1e6, 'f', 0) + QStringLiteral(" us"); }

struct Box {
  QWidget window;
  windowsystem::MultiLineTextBox* text = nullptr;
  spelling::ContentCheck* check = nullptr;
};

std::unique_ptr<Box> makeBox(bool checked) {
  auto box = std::make_unique<Box>();
  auto* layout = new QVBoxLayout(&box->window);
  box->text = new windowsystem::MultiLineTextBox(&box->window);
  QFont font(QStringLiteral("Arial"));
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPointSizeF(9.75);
  box->text->setFont(font);
  box->text->setUserMaxLength(kNoteLength);
  layout->addWidget(box->text);
  box->window.resize(620, 330);  // the window's text box at its design size
  if (checked)
    box->check = new spelling::ContentCheck(box->text, spelling::Speller::instance());
  box->window.show();
  if (!QTest::qWaitForWindowExposed(&box->window))
    fail(QStringLiteral("the text box was not shown"));
  return box;
}

// Until the checker has answered and every paragraph has its underlines.
void settle(Box& box) {
  if (!QTest::qWaitFor([&] { return !box.check || !box.check->waiting(); }, 30000))
    fail(QStringLiteral("the checker did not answer"));
  QTest::qWait(1);
}

void show(Box& box, const QString& text) {
  box.text->setText(text);
  box.window.repaint();
}

Figure keystrokes(const Settings& settings, int paragraph) {
  auto checked = makeBox(true), plain = makeBox(false);
  const QString text = note(kNoteLength - 4000, paragraph, 7, false);
  for (Box* box : {checked.get(), plain.get()}) {
    show(*box, text);
    box->text->setFocus();
    box->text->moveCursor(QTextCursor::End);
    settle(*box);
  }
  // A word and a space, ten keystrokes, each handled whole (its check, the
  // layout of its paragraph) before the next.
  const QString typed = QStringLiteral(" adress is");
  const auto type = [&typed](Box& box) {
    for (const QChar c : typed)
      QTest::keyClick(box.text, c.toLatin1());
  };
  const Pair pair = timeAlternately(
      std::max(15, settings.repeats * 3), [&] { type(*checked); }, [&] { type(*plain); },
      [&] {
        settle(*checked);
        settle(*plain);
      });
  const double perKey = (pair.job.median - pair.baseline.median) / double(typed.size());
  Figure figure;
  figure.value = QString::number(std::max(0.0, perKey) * 1e3, 'f', 3) + QStringLiteral(" ms");
  figure.goal = QStringLiteral("at most 1 ms");
  figure.met = perKey <= 0.001;
  figure.detail = QStringLiteral("a keystroke %1 checked against %2 unchecked (ratio %3); medians of %4 keystrokes")
                      .arg(microseconds(pair.job.median / typed.size()), microseconds(pair.baseline.median / typed.size()),
                           ratioText(pair.job.median / pair.baseline.median))
                      .arg(typed.size());
  return figure;
}

Figure showing(const Settings& settings, bool newWords) {
  auto checked = makeBox(true), plain = makeBox(false);
  const QString known = note(kNoteLength, 400, 11, false);
  quint32 seed = 100;
  QString next = newWords ? note(kNoteLength, 400, seed, true) : known;
  if (!newWords) {
    show(*checked, known);
    settle(*checked);
  }
  const auto blank = [](Box& box) {
    box.text->setText(QString());
    box.window.repaint();
  };
  const Pair pair = timeAlternately(
      std::max(7, settings.repeats), [&] { show(*checked, next); }, [&] { show(*plain, next); },
      [&] {
        settle(*checked);
        blank(*checked);
        blank(*plain);
        settle(*checked);
        if (newWords)
          next = note(kNoteLength, 400, ++seed, true);
      });
  return ratioFigure(pair, 1.2, QStringLiteral("at most 1.2"), QStringLiteral("checked"), QStringLiteral("unchecked"));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  QDir().mkpath(config.filePath(QStringLiteral("jotterly")));
  {
    QSettings settings(config.filePath(QStringLiteral("jotterly/jotterly.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("spelling/check"), true);
    settings.setValue(QStringLiteral("spelling/languages"), QStringList{QStringLiteral("en_US")});
  }
  QApplication app(argc, argv);
  spelling::Speller& speller = spelling::Speller::instance();
  speller.start();
  if (!QTest::qWaitFor([&] { return speller.settled(); }, 30000) || !speller.active())
    fail(QStringLiteral("the English dictionary (hunspell-en-us) could not be loaded"));

  const QList<Measurement> measurements = {
      {QStringLiteral("keystroke-paragraphs"), [](const Settings& s) { return keystrokes(s, 400); }},
      {QStringLiteral("keystroke-one-paragraph"), [](const Settings& s) { return keystrokes(s, 0); }},
      {QStringLiteral("show-known"), [](const Settings& s) { return showing(s, false); }},
      {QStringLiteral("show-new"), [](const Settings& s) { return showing(s, true); }},
  };
  return runMeasurements(QCoreApplication::arguments().mid(1), measurements);
}
