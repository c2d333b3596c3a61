/*
 * Builds a notes file of made-up text for timing. The word list is encoded once, a picker draws
 * words by rank, and these are strung into sentences cut to a drawn length. Each text lands in a
 * fixed-width, space-padded field of a record, and records are gathered in blocks before they are
 * written. One generator, seeded by the caller, is passed by reference through all the drawing
 * steps, so the order of the draws decides the content: moving, adding or dropping one changes
 * everything drawn after it.
 */
#include "notetexts.h"

#include "codepage.h"
#include "recordlayout.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace findbench {
namespace {

using namespace notesfile::layout;

// Words as notes hold them, in Windows-1252 (written here as UTF-8 and
// converted once), roughly from the most to the least used: a word is picked
// with a chance in inverse proportion to its rank, as in natural text. None
// of them holds the benchmark's absent words.
const char* const kWords[] = {
    "the", "de", "and", "la", "to", "le", "of", "et", "a", "à", "in", "les", "is", "des", "for", "un", "on",
    "une", "with", "pour", "it", "est", "that", "dans", "be", "pas", "at", "sur", "this", "avec", "not",
    "ne", "by", "il", "from", "qui", "or", "que", "have", "au", "an", "du", "we", "en", "but", "ce", "all",
    "plus", "my", "par", "so", "je", "if", "nous", "when", "vous", "can", "mais", "will", "ou", "about",
    "c’est", "up", "très", "out", "déjà", "one", "où", "more", "après", "time", "ça", "no", "aussi", "then",
    "tout", "new", "être", "now", "faire", "call", "demain", "meeting", "réunion", "tomorrow", "appeler",
    "buy", "acheter", "today", "aujourd’hui", "week", "semaine", "need", "il faut", "check", "vérifier",
    "email", "courriel", "send", "envoyer", "list", "liste", "note", "idée", "idea", "project", "projet",
    "work", "travail", "home", "maison", "milk", "lait", "bread", "pain", "eggs", "œufs", "coffee", "café",
    "tea", "thé", "market", "marché", "phone", "téléphone", "number", "numéro", "address", "adresse",
    "street", "rue", "monday", "lundi", "friday", "vendredi", "morning", "matin", "evening", "soir",
    "deadline", "échéance", "review", "relire", "report", "rapport", "budget", "invoice", "facture",
    "client", "remember", "rappel", "password", "appointment", "rendez-vous", "doctor", "médecin",
    "dentist", "dentiste", "school", "école", "garden", "jardin", "holiday", "vacances", "ticket",
    "billet", "train", "station", "gare", "weekend", "birthday", "anniversaire", "present", "cadeau",
    "recipe", "recette", "butter", "beurre", "flour", "farine", "sugar", "sucre", "oven", "four",
    "minutes", "draft", "brouillon", "letter", "lettre", "book", "livre", "library", "bibliothèque",
    "return", "rendre", "pay", "payer", "rent", "loyer", "insurance", "assurance", "car", "voiture",
    "garage", "tyres", "pneus", "oil", "huile", "plan", "travel", "voyage", "hotel", "hôtel", "booking",
    "réservation", "flight", "vol", "visa", "passport", "passeport", "été", "hiver", "printemps",
    "automne", "crème", "brûlée", "gâteau", "fenêtre", "forêt", "château", "hôpital", "élève",
    "français", "garçon", "leçon", "reçu", "façade", "Noël", "naïf", "Müller", "Straße", "señor",
    "mañana", "Zürich", "Genève", "Montréal", "Québec", "Besançon", "l’école", "qu’il", "n’oubliez",
    "prix", "€", "12,50", "2024", "08:30", "Œuvre", "cœur", "sœur", "Ærø", "Škoda", "Dvořák", "Ÿ",
    "première", "deuxième", "rivière", "plage", "mer", "soleil", "pluie", "neige", "froid", "chaud",
    "bleu", "rouge", "vert", "montagne", "lac", "sentier", "randonnée", "refuge", "carte", "boussole",
    "tente", "sac", "chaussures", "gourde", "lampe", "couteau", "corde", "piles", "chargeur", "câble",
    "ordinateur", "clavier", "écran", "imprimante", "papier", "stylo", "cahier", "agenda", "calendrier",
    "horaire", "bureau", "collègue", "patron", "équipe", "contrat", "signature", "dossier", "archive",
    "banque", "compte", "virement", "chèque", "impôts", "déclaration", "mairie", "préfecture",
    "permis", "carte grise", "contrôle technique", "vidange", "plombier", "électricien", "chaudière",
    "fuite", "robinet", "peinture", "étagère", "tiroir", "placard", "cuisine", "salon", "chambre",
    "grenier", "cave", "balcon", "terrasse", "tomates", "courgettes", "salade", "radis", "fraises",
    "framboises", "pommes", "poires", "cerises", "abricots", "pêches", "prunes", "noix", "noisettes",
    "spinach", "carrots", "onions", "garlic", "potatoes", "cheese", "yoghurt", "cereal", "rice",
    "pasta", "flour", "honey", "jam", "juice", "water", "wine", "beer", "soap", "shampoo", "toothpaste",
    "towels", "sheets", "laundry", "vacuum", "dishes", "windows", "curtains", "lamp", "bulb", "battery",
    "charger", "cable", "keyboard", "screen", "printer", "paper", "pen", "notebook", "diary", "calendar",
    "schedule", "office", "colleague", "manager", "team", "contract", "signature", "folder", "archive",
    "bank", "account", "transfer", "cheque", "taxes", "council", "licence", "plumber", "electrician",
    "boiler", "leak", "tap", "paint", "shelf", "drawer", "cupboard", "kitchen", "bedroom", "attic",
    "cellar", "porch", "hedge", "lawn", "mower", "rake", "shovel", "bucket", "ladder", "hammer", "nails",
    "screws", "drill", "saw", "glue", "tape", "rope", "knife", "torch", "compass", "map", "trail",
    "summit", "valley", "river", "beach", "island", "harbour", "ferry", "cabin", "lighthouse",
};

// Keeps the order of kWords, since a word's index here is its rank less one for ZipfPicker.
QList<QByteArray> codePageWords() {
  QList<QByteArray> words;
  for (const char* word : kWords) {
    const QString text = QString::fromUtf8(word);
    // Outside the code page (ř), written as the notes file would, as '?'.
    words.append(notesfile::codepage::encode(text));
  }
  return words;
}

// Most notes are short; a few fill most of the content.
int contentLength(QRandomGenerator& random) {
  // Six in ten contents get 40 to 599 bytes, three in ten 600 to 2999, and one in ten 3000 up to
  // one less than the field's size: the upper limit of bounded() is left out.
  const int kind = random.bounded(10);
  if (kind < 6)
    return random.bounded(40, 600);
  if (kind < 9)
    return random.bounded(600, 3000);
  return random.bounded(3000, static_cast<int>(kContentSize));
}

// Text longer than the field is cut and no terminating zero is added. The spaces go in first, over
// the whole width, because the block is reused and would otherwise show the tail of an earlier,
// longer text.
void fill(char* field, std::size_t width, const QByteArray& text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.constData(), std::min(width, static_cast<std::size_t>(text.size())));
}

// Word ranks picked with a chance in inverse proportion to the rank.
class ZipfPicker {
 public:
  // Needs at least one word, as pick() reads the last sum. Three words give the sums 1, 1.5 and
  // 1.833.
  explicit ZipfPicker(qsizetype words) {
    double total = 0;
    for (qsizetype rank = 1; rank <= words; ++rank)
      m_cumulative.push_back(total += 1.0 / double(rank));
  }
  // Returns an index from 0, not a rank. With three words, a draw of 0.6 becomes 1.1, and the
  // first sum not below it is 1.5, so index 1. The draw is always less than 1, which keeps the
  // result inside the list.
  qsizetype pick(QRandomGenerator& random) const {
    const double at = random.generateDouble() * m_cumulative.back();
    return std::lower_bound(m_cumulative.begin(), m_cumulative.end(), at) - m_cumulative.begin();
  }

 private:
  // Running sums of 1/rank, in rising order as the binary search requires.
  std::vector<double> m_cumulative;
};

// Returns exactly length bytes, so the end may fall inside a word or between CR and LF, but never
// inside a character, as each takes one byte in Windows-1252.
QByteArray sentence(QRandomGenerator& random, const QList<QByteArray>& words, const ZipfPicker& picker, int length) {
  QByteArray text;
  bool capital = true;
  // Each pass adds at least a separator, so the loop ends, and the text is then long enough for
  // the cut below.
  while (text.size() < length) {
    QByteArray word = words[picker.pick(random)];
    // Only plain a to z are raised; a word starting with an accented letter stays as it is, and
    // still uses up the capital.
    if (capital && !word.isEmpty() && word[0] >= 'a' && word[0] <= 'z')
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
    text += word;
    capital = false;
    // One word in ten ends a sentence, half of those with a line break; one in twenty takes a
    // comma, the rest a space.
    const int end = random.bounded(20);
    if (end == 0) {
      text += ".\r\n";
      capital = true;
    } else if (end == 1) {
      text += ". ";
      capital = true;
    } else if (end == 2) {
      text += ", ";
    } else {
      text += ' ';
    }
  }
  return text.first(length);
}

}  // namespace

// The same seed and count give the same bytes. An existing file at the path is overwritten, and
// after a failure what was written so far stays there. Numbers are stored in 16 bits, so notes
// must not exceed 65535.
bool makeNotesFile(const QByteArray& path, int notes, std::uint32_t seed) {
  const QList<QByteArray> words = codePageWords();
  const ZipfPicker picker(words.size());
  QRandomGenerator random(seed);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  constexpr int kBlock = 128;
  // Starts as zeros and is reused for each block.
  std::vector<char> block(kBlock * kRecordSize);
  bool ok = true;
  for (int first = 1; ok && first <= notes; first += kBlock) {
    // The last block may be shorter: 300 notes go out as 128, 128 and 44.
    const int count = std::min(kBlock, notes - first + 1);
    for (int i = 0; i < count; ++i) {
      char* record = block.data() + static_cast<std::size_t>(i) * kRecordSize;
      const auto num = static_cast<quint16>(first + i);
      // Low byte first whatever the machine's own order: 300 is stored as 2C 01.
      record[0] = static_cast<char>(num & 0xFF);
      record[1] = static_cast<char>(num >> 8);
      fill(record + kCreatedOffset, kCreatedSize, "14/03/2024");
      fill(record + kContentOffset, kContentSize, sentence(random, words, picker, contentLength(random)));
      fill(record + kTitleOffset, kTitleSize, sentence(random, words, picker, random.bounded(8, 40)));
    }
    const auto bytes = static_cast<std::size_t>(count) * kRecordSize;
    // A short write counts as a failure and ends the loop.
    ok = ::write(fd, block.data(), bytes) == static_cast<ssize_t>(bytes);
  }
  // On disk before the timings: pages still being written back read slower.
  ok = ok && ::fdatasync(fd) == 0;
  // close() stands first so that the descriptor is released even when a write has failed.
  return ::close(fd) == 0 && ok;
}

}  // namespace findbench
