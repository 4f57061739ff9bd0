/*
 * Runs the program from the application object to the end of the event loop. executarPrograma
 * prepares Qt and hands the standard boxes to executarArranque, which takes two lock files, puts
 * the database in place and opens it, loads the settings, runs the first-run wizard if needed,
 * takes up the network role and shows the window. Boxes, wizard, main window and event loop are
 * reached through CaixasArranque, so the sequence itself can run without them. The result is 1
 * after an error, 0 for a second copy or a declined network start, and otherwise that of the event
 * loop.
 */
#include "ui/app/Arranque.h"

#include "app/LogHandler.h"
#include "app/Pastas.h"
#include "app/TrincoFicheiro.h"
#include "backup/BackupFicheiros.h"
#include "db/DatabaseManager.h"
#include "db/PermissoesFicheiro.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/layout/DialogoNoEcra.h"
#include "ui/layout/EstiloToque.h"
#include "ui/rede/DialogoAlterarServidor.h"
#include "ui/setup/SetupWizardDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <memory>

CaixasArranque caixasArranquePadrao()
{
    CaixasArranque c;
    // This box and erroLigacao are used before I18n::carregarIdioma has run, so their texts are
    // fixed; servidorIndisponivel comes after it and uses translation keys.
    c.segundaCopia = [] {
        QMessageBox::warning(nullptr, QStringLiteral("Tarvelo POS"),
                             QStringLiteral("O Tarvelo POS já está aberto neste computador.\n\n"
                                            "Fecha essa janela antes de abrir outra."),
                             QMessageBox::Ok);
    };
    c.erroLigacao = [](const QString &texto) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro de ligação"), texto, QMessageBox::Ok);
        // The text can hold paths and error messages; plain format stops Qt from reading something
        // in them as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    c.assistente = [](DatabaseManager *db) {
        SetupWizardDialog assistente(db);
        prepararEcraInteiro(&assistente);
        return assistente.exec() == QDialog::Accepted;
    };
    // The window has no parent; executarArranque takes the pointer into a unique_ptr.
    c.janelaPrincipal = [](DatabaseManager *db) -> QWidget * { return new MainWindow(db); };
    c.cicloEventos = [] { return QApplication::exec(); };
    c.servidorIndisponivel = [](const QString &host, quint16 porta, const QString &erro) {
        QMessageBox box(QMessageBox::Warning, I18n::t(QStringLiteral("rede.terminal_indisponivel_titulo")),
                        I18n::t(QStringLiteral("rede.terminal_indisponivel_msg"),
                                {{QStringLiteral("host"), host},
                                 {QStringLiteral("porta"), QString::number(porta)},
                                 {QStringLiteral("erro"), erro}}),
                        QMessageBox::NoButton);
        box.setTextFormat(Qt::PlainText);
        box.setStyleSheet(QStringLiteral("QMessageBox { background: " COR_FUNDO_JANELA "; }"
                                         "QLabel { color: " COR_TEXTO "; font-size: 15px; }")
                          + estiloBotaoGestao());
        QPushButton *tentar = box.addButton(I18n::t(QStringLiteral("rede.terminal_tentar_novamente")),
                                            QMessageBox::AcceptRole);
        QPushButton *alterar = box.addButton(I18n::t(QStringLiteral("rede.terminal_alterar_servidor")),
                                             QMessageBox::ActionRole);
        // The only button with the reject role, so Qt also uses it for Escape and for closing the
        // box: both count as leaving the program.
        QPushButton *sair = box.addButton(I18n::t(QStringLiteral("rede.terminal_sair")), QMessageBox::RejectRole);
        for (QPushButton *b : {tentar, alterar, sair})
            b->setMinimumHeight(48);
        box.setDefaultButton(tentar);
        box.exec();
        if (box.clickedButton() == sair)
            return EscolhaServidorIndisponivel::Sair;
        if (box.clickedButton() == alterar)
            return EscolhaServidorIndisponivel::AlterarServidor;
        return EscolhaServidorIndisponivel::TentarNovamente;
    };
    // The result of exec is not looked at here; aplicar is called either way, and the caller tries
    // again with whatever the three references then hold.
    c.alterarServidor = [](QString &host, quint16 &porta, QString &chave) {
        DialogoAlterarServidor d(host, porta);
        d.exec();
        d.aplicar(host, porta, chave);
    };
    return c;
}

void prepararEcraInteiro(QWidget *janela)
{
    if (const QScreen *ecra = janela->screen())
        janela->setGeometry(ecra->geometry());
    // The full-screen flag is added to the window's present state, so other state flags survive.
    janela->setWindowState(janela->windowState() | Qt::WindowFullScreen);
}

namespace {

// Moves a database from the installation root to the data folder. An existing file at the new
// place wins and nothing is moved, so it is not overwritten. This has to happen before the check
// for a missing database and before SQLite opens the path, which could otherwise find no file
// there.
void moverBdAntiga(const QString &pasta, const QString &caminhoBd)
{
    const QString antiga = raizInstalacao() + QStringLiteral("/loja.sqlite");
    if (QFile::exists(caminhoBd) || !QFile::exists(antiga))
        return;
    const bool ok = QFile::rename(antiga, caminhoBd);
    // SQLite finds its write-ahead log by the database's name, and committed data may still be
    // only in that log, so the side files take the new name too. Either may be absent.
    QFile::rename(antiga + QStringLiteral("-wal"), caminhoBd + QStringLiteral("-wal"));
    QFile::rename(antiga + QStringLiteral("-shm"), caminhoBd + QStringLiteral("-shm"));
    if (ok)
        qInfo().noquote() << QStringLiteral("DB: loja.sqlite movido para %1 (deploy reorganizado).").arg(pasta);
    else
        qInfo().noquote() << QStringLiteral("DB: falha ao mover loja.sqlite para %1 — a verificar manualmente.")
                                 .arg(pasta);
}

// Copies that a restore or a reset leaves beside the database, newest first.
QStringList copiasAoLado(const QString &pasta)
{
    QStringList copias = QDir(pasta).entryList(
        {QStringLiteral("loja.sqlite.bak_*"), QStringLiteral("loja.sqlite.reposicao_*")}, QDir::Files,
        QDir::Name | QDir::Reversed);
    // Names ending in .parcial match the patterns as well: loja.sqlite.bak_1.parcial is dropped,
    // loja.sqlite.bak_1 stays.
    copias.removeIf([](const QString &n) { return n.endsWith(QLatin1String(".parcial")); });
    return copias;
}

} // namespace

int executarArranque(const CaixasArranque &caixas)
{
    // Shows the text if there is a box for it and gives the exit code 1, so that a failing step
    // can report and return in one statement.
    const auto erro = [&caixas](const QString &texto) {
        if (caixas.erroLigacao)
            caixas.erroLigacao(texto);
        return 1;
    };
    const QString base = pastaBase();
    // The folder has to exist before the lock file can be created in it.
    criarPastaPrivada(base);

    QString motivo;
    // This lock and trincoDados are locals of the function, so they live through the event loop
    // until the program is about to end.
    TrincoFicheiro trinco(base + QStringLiteral("/instancia_unica.lock"));
    switch (trinco.obter(&motivo)) {
    case TrincoFicheiro::Resultado::Obtido:
        break;
    case TrincoFicheiro::Resultado::Ocupado:
        if (caixas.segundaCopia)
            caixas.segundaCopia();
        // A second copy is an ordinary outcome and ends with 0, whereas a data folder in use by
        // another copy ends with 1 below.
        return 0;
    case TrincoFicheiro::Resultado::Erro:
        return erro(QStringLiteral("Não foi possível usar o ficheiro de bloqueio do Tarvelo POS.\n\n") + motivo);
    }

    const QString pasta = pastaDados();
    const QString caminhoBd = pasta + QStringLiteral("/loja.sqlite");

    // A copy started with another ProgramData still meets this one here.
    TrincoFicheiro trincoDados(pasta + QStringLiteral("/instancia_unica.lock"));
    switch (trincoDados.obter(&motivo)) {
    case TrincoFicheiro::Resultado::Obtido:
        break;
    case TrincoFicheiro::Resultado::Ocupado:
        return erro(QStringLiteral("A pasta de dados %1 já está a ser usada por outra cópia do Tarvelo POS.\n\n"
                                   "Fecha essa cópia antes de abrir esta.")
                        .arg(pasta));
    case TrincoFicheiro::Resultado::Erro: {
        // A read-only or full disk is named as such.
        const QString disco = db_textoDiscoSemEscrita(pasta, motivo);
        return erro(QStringLiteral("Não foi possível usar o ficheiro de bloqueio da pasta de dados.\n\n")
                    + (disco.isEmpty() ? motivo : disco));
    }
    }

    // The log and the database files are touched only from here on, once both locks are held.
    instalarLogFicheiro(pasta + QStringLiteral("/logs"));
    moverBdAntiga(pasta, caminhoBd);

    // Without the database but with a copy beside it, the shop's data is
    // there: a new empty shop must not take its place.
    if (!QFileInfo::exists(caminhoBd)) {
        const QStringList copias = copiasAoLado(pasta);
        if (!copias.isEmpty()) {
            qWarning().noquote() << "DB: loja.sqlite em falta, com cópias em" << pasta << ":" << copias.join(QStringLiteral(", "));
            return erro(QStringLiteral("Não foi encontrada a base de dados %1, mas existem cópias dela na mesma pasta:\n\n"
                                       "%2\n\nPara não criar uma loja nova por cima, o programa não arranca. "
                                       "Repõe a cópia certa com o nome loja.sqlite (normalmente a mais recente).")
                            .arg(caminhoBd, copias.join(QLatin1Char('\n'))));
        }
    }

    // What a backup or restore killed half-way left beside the database goes
    // now, while this copy holds the folder's lock.
    db_limparRestosReposicao(caminhoBd);

    auto db = std::make_unique<DatabaseManager>();
    if (!db->ligarSqlite(caminhoBd)) {
        // The message is put together before db is released, because ultimoErro is read from that
        // object.
        const QString texto = QStringLiteral("Não foi possível abrir a base de dados local.\n\nFicheiro tentado: ")
            + caminhoBd + QStringLiteral("\n\nErro: ") + db->ultimoErro();
        db.reset();
        return erro(texto);
    }

    definirLogDetalhado(db->configStr(QStringLiteral("logs_detalhados_ativo"), QStringLiteral("0"))
                        == QLatin1String("1"));

    // The fiscal settings and the language are read from the open database, and everything
    // translated further down depends on this step.
    AppFiscal::carregar(db.get());
    I18n::carregarIdioma(db.get());

    if (db->configStr(QStringLiteral("setup_concluido"), QStringLiteral("0")) != QLatin1String("1")) {
        // An accepted wizard is followed by a second load, so that its choices apply in this same
        // run. Without a wizard, or when it is not accepted, the start goes on with what was
        // loaded before.
        if (caixas.assistente && caixas.assistente(db.get())) {
            AppFiscal::carregar(db.get());
            I18n::carregarIdioma(db.get());
        }
    }

    // Comes after the language is loaded, since it may show the translated server box. False is
    // the operator's own choice to leave, so there is no error box and the code is 0.
    if (!assumirPapelRede(db.get(), caixas)) {
        db.reset();
        return 0;
    }

    // An empty function or a null window is tolerated: nothing is shown and the event loop step
    // still follows.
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

QIcon iconePrograma()
{
    return QIcon(QStringLiteral(":/icons/tarvelopos.ico"));
}

int executarPrograma(int argc, char *argv[])
{
    // Has to exist before any widget, including the boxes that executarArranque may show at its
    // first lock.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setOrganizationName(QStringLiteral("Tarvelo"));
    QApplication::setWindowIcon(iconePrograma());
    DatabaseManager::definirSomAlerta(&QApplication::beep);
    // Both are installed before the start sequence, which can open a box or the wizard long before
    // the main window.
    instalarEstiloToque();
    instalarAjusteDialogos();
    return executarArranque(caixasArranquePadrao());
}
