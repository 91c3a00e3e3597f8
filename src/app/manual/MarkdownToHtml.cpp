// Build-time tool: turns the README (Markdown) into the HTML manual the program opens from its Help menu.
// Usage: qel_markdown_to_html <in.md> <out.html> <title>. Exits 1 with a message when a file cannot be read
// or written.
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char* argv[]) {
  // A build machine has no display; the document only needs fonts to lay out nothing.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <in.md> <out.html> <title>\n", argv[0]);
    return 1;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(in.errorString()));
    return 1;
  }
  QTextDocument doc;
  doc.setMarkdown(QString::fromUtf8(in.readAll()), QTextDocument::MarkdownDialectGitHub);
  doc.setMetaInformation(QTextDocument::DocumentTitle, QString::fromLocal8Bit(argv[3]));
  QSaveFile out(QString::fromLocal8Bit(argv[2]));
  const QByteArray html = doc.toHtml().toUtf8();
  if (!out.open(QIODevice::WriteOnly) || out.write(html) != html.size() || !out.commit()) {
    std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(out.errorString()));
    return 1;
  }
  return 0;
}
