#include "ui/app/Arranque.h"

#include "app/LogHandler.h"
#include "app/Pastas.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/setup/SetupWizardDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <memory>

CaixasArranque caixasArranquePadrao()
{
    CaixasArranque c;
    c.segundaCopia = [] {
        QMessageBox::warning(nullptr, QStringLiteral("Tarvelo POS"),
                             QStringLiteral("O Tarvelo POS já está aberto neste computador.\n\n"
                                            "Fecha essa janela antes de abrir outra."),
                             QMessageBox::Ok);
    };
    c.erroLigacao = [](const QString &texto) {
        QMessageBox::critical(nullptr, QStringLiteral("Erro de ligação"), texto, QMessageBox::Ok);
    };
    c.assistente = [](DatabaseManager *db) {
        SetupWizardDialog assistente(db);
        prepararEcraInteiro(&assistente);
        return assistente.exec() == QDialog::Accepted;
    };
    c.janelaPrincipal = [](DatabaseManager *db) -> QWidget * { return new MainWindow(db); };
    c.cicloEventos = [] { return QApplication::exec(); };
    return c;
}

void prepararEcraInteiro(QWidget *janela)
{
    if (const QScreen *ecra = janela->screen())
        janela->setGeometry(ecra->geometry());
    janela->setWindowState(janela->windowState() | Qt::WindowFullScreen);
}

namespace {

void moverBdAntiga(const QString &pasta, const QString &caminhoBd)
{
    const QString antiga = raizInstalacao() + QStringLiteral("/loja.sqlite");
    if (QFile::exists(caminhoBd) || !QFile::exists(antiga))
        return;
    const bool ok = QFile::rename(antiga, caminhoBd);
    QFile::rename(antiga + QStringLiteral("-wal"), caminhoBd + QStringLiteral("-wal"));
    QFile::rename(antiga + QStringLiteral("-shm"), caminhoBd + QStringLiteral("-shm"));
    if (ok)
        qInfo().noquote() << QStringLiteral("DB: loja.sqlite movido para %1 (deploy reorganizado).").arg(pasta);
    else
        qInfo().noquote() << QStringLiteral("DB: falha ao mover loja.sqlite para %1 — a verificar manualmente.")
                                 .arg(pasta);
}

} // namespace

int executarArranque(const CaixasArranque &caixas)
{
    const QString base = pastaBase();
    QDir().mkpath(base);

    QLockFile trinco(base + QStringLiteral("/instancia_unica.lock"));
    trinco.setStaleLockTime(30000);
    if (!trinco.tryLock(200)) {
        if (caixas.segundaCopia)
            caixas.segundaCopia();
        return 0;
    }

    const QString pasta = pastaDados();
    const QString caminhoBd = pasta + QStringLiteral("/loja.sqlite");
    instalarLogFicheiro(pasta + QStringLiteral("/logs"));
    moverBdAntiga(pasta, caminhoBd);

    auto db = std::make_unique<DatabaseManager>();
    if (!db->ligarSqlite(caminhoBd)) {
        if (caixas.erroLigacao)
            caixas.erroLigacao(QStringLiteral("Não foi possível abrir a base de dados local.\n\nFicheiro tentado: ")
                               + caminhoBd + QStringLiteral("\n\nErro: ") + db->ultimoErro());
        db.reset();
        return 1;
    }

    definirLogDetalhado(db->configStr(QStringLiteral("logs_detalhados_ativo"), QStringLiteral("0"))
                        == QLatin1String("1"));

    AppFiscal::carregar(db.get());
    I18n::carregarIdioma(db.get());

    if (db->configStr(QStringLiteral("setup_concluido"), QStringLiteral("0")) != QLatin1String("1")) {
        if (caixas.assistente && caixas.assistente(db.get())) {
            AppFiscal::carregar(db.get());
            I18n::carregarIdioma(db.get());
        }
    }

    std::unique_ptr<QWidget> janela(caixas.janelaPrincipal ? caixas.janelaPrincipal(db.get()) : nullptr);
    if (janela) {
        prepararEcraInteiro(janela.get());
        janela->show();
    }
    const int resultado = caixas.cicloEventos ? caixas.cicloEventos() : 0;

    db->fechar();
    db->protegerFicheiroBd();
    db.reset();
    janela.reset();
    return resultado;
}

int executarPrograma(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setOrganizationName(QStringLiteral("Tarvelo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/logo.png")));
    return executarArranque(caixasArranquePadrao());
}
