#include "ui/MainWindow.h"

#include "db/DatabaseManager.h"

#include <QLabel>
#include <QVBoxLayout>

MainWindow::MainWindow(DatabaseManager *db, QWidget *parent)
    : QMainWindow(parent)
    , m_db(db)
{
    setWindowTitle(QStringLiteral("Tarvelo POS"));
    setStyleSheet(QStringLiteral("QMainWindow, QWidget { background: #15171c; color: #e8eaf0; }"));
    auto *centro = new QWidget(this);
    auto *layout = new QVBoxLayout(centro);
    auto *nome = new QLabel(m_db->configStr(QStringLiteral("loja_nome")), centro);
    nome->setAlignment(Qt::AlignCenter);
    nome->setStyleSheet(QStringLiteral("font-size: 32px; font-weight: 600;"));
    layout->addWidget(nome);
    setCentralWidget(centro);
}
