// The program against an in-process stand-in Common Server serving the demo master and two slaves from their
// settings files, offscreen; shared by the node window tests.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/node/StructForm.h"
#include "support/TempDir.h"

namespace qel::test {

// A stand-in Common Server's nodes by name, each with the GUID "{GUID-<name>}".
inline sim::TSimConfig NamedNodes(const std::vector<std::string>& names) {
  sim::TSimConfig config;
  for (const auto& name : names) {
    sim::TSimNode node;
    node.Name = name;
    node.GUID = "{GUID-" + name + "}";
    config.Nodes.push_back(node);
  }
  return config;
}

struct TDemoProgram {
  // iniExtra: further sections of the client INI file; the demo master answers master tests when greeting.
  // Writes go without their preview unless confirmWrites (snapshots are still taken).
  explicit TDemoProgram(const std::string& iniExtra = {}, bool greeting = false, bool confirmWrites = false) {
    sim::TSimConfig config = sim::DemoConfig(dir.File("demo"));
    if (greeting) config.GreetingPort = 0;
    server = std::make_unique<sim::TCsSim>(config);
    server->Start();
    if (greeting) sim::PointDemoMasterConnections(dir.File("demo"), "127.0.0.1", server->GreetingPort());
    WriteBytes(dir.File("qel8manager.ini"),
               "[CS]\nurl1=" + server->URL() +
                   "\n[CONNECTION]\nConnectTimeout=5000\nReceiveTimeout=5000\nSendTimeout=5000\n" +
                   (confirmWrites ? "" : "[Safety]\nConfirmWrites=0\n") + iniExtra);
    form = std::make_unique<TClientForm>(dir.File("qel8manager"));
    form->show();
  }
  ~TDemoProgram() {
    form->close();
    form.reset();
  }
  TDemoProgram(const TDemoProgram&) = delete;
  TDemoProgram& operator=(const TDemoProgram&) = delete;

  // Opens the node window of the named node through the browser, as the user does; error boxes it would show
  // are collected in errors.
  TStructForm* Open(const QString& node) {
    QTreeWidget* tree = form->ListStructForm()->StructTree();
    QTreeWidgetItem* cs = tree->topLevelItem(0);
    Click(tree, cs);
    if (!QTest::qWaitFor([&] { return !form->Jobs().Busy() && cs->childCount() == 3; })) return nullptr;
    for (int i = 0; i < cs->childCount(); ++i) {
      if (cs->child(i)->text(0) != node) continue;
      Click(tree, cs->child(i));
      auto* window = qobject_cast<TStructForm*>(form->MdiArea()->activeSubWindow()->widget());
      if (window != nullptr) window->ShowError = [this](const QString& text) { errors << text; };
      return window;
    }
    return nullptr;
  }
  static void Click(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
  static bool Idle(TStructForm* window) {
    return QTest::qWaitFor([&] { return !window->Runner().Busy(); }, 20000);
  }
  static bool Load(TStructForm* window) {
    window->LoadFromServerClick();
    return Idle(window);
  }
  // The message box of that object name under owner while it is shown.
  static QMessageBox* VisibleBox(QObject* owner, const QString& name) {
    for (QMessageBox* box : owner->findChildren<QMessageBox*>(name)) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }

  TTempDir dir;
  std::unique_ptr<sim::TCsSim> server;
  std::unique_ptr<TClientForm> form;
  QStringList errors;
};

}  // namespace qel::test
