#pragma once

#include "Capturas.h"
#include "EcraOffscreen.h"
#include "FiscalTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"
#include "VerificacaoEcra.h"

#include "../guias/ApoioGuias.h"

#include "app/Relogio.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/app/Arranque.h"
#include "ui/comanda/ComandaWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// The moment every picture is taken at: the header clock and the documents
// read it, so pictures change only when a screen does.
inline QDateTime agoraEcras()
{
    return QDateTime(QDate(2026, 3, 14), QTime(12, 34, 56));
}

// The touch-size exceptions: controls a finger may tap that stay below 44 px,
// with the list rows, menu items, arrows and tabs inside or behind them, by
// the page or dialog that holds them (a box, dialog, list or menu opened over
// one of them, which takes its style, counts as part of it).
inline const QList<ExcecaoToque> &excecoesToque()
{
    static const QList<ExcecaoToque> e{
        {QStringLiteral("cabecalho"), QStringLiteral("syncBotao"),
         QStringLiteral("a 36-px circle of the header, tapped by the manager outside service")},
        {QStringLiteral("cabecalho"), QStringLiteral("pedidosBotao"),
         QStringLiteral("a 36-px circle of the header, hidden until online table orders arrive")},
        {QStringLiteral("painelPin"), QStringLiteral("fecharApp"),
         QStringLiteral("ends the program: a discreet 24-px line under the PIN pad, tapped at closing time")},
        // The Tax Authority series dialogs: management, used by the manager at the desk.
        {QStringLiteral("dialogoCredenciaisAt"), QStringLiteral("*"), QStringLiteral("series management, at the desk")},
        {QStringLiteral("dialogoRegistarSerieAt"), QStringLiteral("*"), QStringLiteral("series management, at the desk")},
        {QStringLiteral("dialogoFinalizarSerieAt"), QStringLiteral("*"), QStringLiteral("series management, at the desk")},
        {QStringLiteral("dialogoAnularSerieAt"), QStringLiteral("*"), QStringLiteral("series management, at the desk")},
        {QStringLiteral("dialogoRegistarSeriesSelecionadas"), QStringLiteral("*"),
         QStringLiteral("series management, at the desk")},
        {QStringLiteral("passwordCertificadoAt"), QStringLiteral("*"), QStringLiteral("series management, at the desk")},
        // The settlement rows are the purchasing screen's 38-px list rows.
        {QStringLiteral("dialogoLiquidacao"), QStringLiteral("marcaLiquidacao"),
         QStringLiteral("a tick box of a 38-px row of the settlement list, at the desk")},
        {QStringLiteral("dialogoLiquidacao"), QStringLiteral("valorLiquidacao"),
         QStringLiteral("the amount of a 38-px row of the settlement list; a tap opens the keypad")},
        // Screens of their own subsystems that the master-data screen embeds as they are.
        {QStringLiteral("ComprasStockWidget"), QStringLiteral("*"),
         QStringLiteral("the purchasing screen's suppliers page, embedded unchanged; used at the desk")},
        {QStringLiteral("EtiquetasWidget"), QStringLiteral("*"),
         QStringLiteral("the shelf-label screen, embedded unchanged; used at the desk")},
        {QStringLiteral("dialogoFamilias"), QStringLiteral("*"),
         QStringLiteral("the shelf-label screen's choice of families, at the desk")},
        {QStringLiteral("QPrintPreviewDialog"), QStringLiteral("*"),
         QStringLiteral("Qt's own print preview (of labels), at the desk")},
    };
    return e;
}

// The shop every picture is taken in: company and series in order, a signing
// key, operators with long names, zones and tables with open accounts,
// families and articles, customers with invoices.
//   operators: 10 Ana (246810, super user), 11 Beatriz Albuquerque (975311,
//   role "caixa"), 12 Bruno Miguel (112239), 13 Duarte (385710); the seeded
//   "Gerente" keeps the initial PIN and must change it at login.
//   zones 1 Salão (Salão 1-6), 2 Esplanada (Esplanada 1-4), 3 Balcão bar
//   (Bar 1-2); Salão 2 holds an open account of 23.40 and Esplanada 1 of 7.50.
//   families 10 Sobremesas da casa e doçaria conventual, 11 Cafetaria
//   (#7c3aed), 12 Vinhos, 13 Pratos (with subfamily 14 Grelhados).
struct LojaEcras {
    ChaveTeste chave;
    BdTeste t;
    DatabaseManager &db() { return t.db(); }

    // nova: the shop as this program makes it, before the first-run wizard.
    explicit LojaEcras(bool nova = false)
    {
        QVERIFY(chave.valida());
        QVERIFY(t.valido());
        if (nova)
            return;
        auto tipos = tiposDocumentoTeste();
        tipos.append({11, QStringLiteral("RG")});
        QVERIFY(registarSeriesTeste(t, tipos));
        QVERIFY(empresaTeste(t));
        QVERIFY(db().configSet("setup_concluido", "1"));
        QVERIFY(db().configSet("loja_nome", QString::fromUtf8("Café Central do Largo")));
        QVERIFY(db().configSet("posto_descricao", QString::fromUtf8("Balcão principal")));
        QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user, papel) VALUES "
                       "(10, 'Ana', '246810', 1, 1, 1, NULL), (11, 'Beatriz Albuquerque', '975311', 1, 1, 0, 'caixa'), "
                       "(12, 'Bruno Miguel', '112239', 1, 1, 0, NULL), (13, 'Duarte', '385710', 1, 1, 0, NULL)"));
        QVERIFY(t.exec("INSERT INTO zonas (id, nome, ordem) VALUES (2, 'Esplanada', 1), (3, 'Balcão bar', 2)"));
        QVERIFY(t.exec("INSERT INTO mesas (nome, lugares, zona_id, ordem) VALUES "
                       "('Esplanada 1', 2, 2, 1), ('Esplanada 2', 2, 2, 2), ('Esplanada 3', 4, 2, 3), "
                       "('Esplanada 4', 4, 2, 4), ('Bar 1', 1, 3, 1), ('Bar 2', 1, 3, 2)"));
        QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex, familia_pai) VALUES "
                       "(10, 'Sobremesas da casa e doçaria conventual', '', NULL), (11, 'Cafetaria', '#7c3aed', NULL), "
                       "(12, 'Vinhos', '', NULL), (13, 'Pratos', '', NULL), (14, 'Grelhados', '', 13)"));
        QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid, unidades) VALUES "
                       "(1, 'S1', 'Pudim Abade de Priscos com calda de caramelo', 4.50, 10, 's1', 'un'), "
                       "(2, 'S2', 'Pastel de nata', 1.20, 10, 's2', 'un'), (3, 'K1', 'Galão', 1.40, 11, 'k1', 'un'), "
                       "(4, 'K2', 'Bica', 0.80, 11, 'k2', 'un'), "
                       "(5, 'V1', 'Tinto Douro DOC Reserva 2019 (garrafa 75 cl)', 24.00, 12, 'v1', 'un'), "
                       "(6, 'P1', 'Bife da vazia grelhado com batata frita e ovo estrelado', 12.00, 14, 'p1', 'un'), "
                       "(7, 'P2', 'Queijo da Serra', 10.00, 13, 'p2', 'KG ')"));
        QVERIFY(t.exec("INSERT INTO comentarios (descricao) VALUES ('Sem sal'), ('Bem passado'), ('Mal passado'), "
                       "('Sem cebola'), ('Molho à parte')"));
        QVERIFY(t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES (1, 'Ponto da carne', 1, 1)"));
        QVERIFY(t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                       "(1, 'Mal passado', 0, 0, 0), (1, 'Médio', 0, 1, 1), (1, 'Bem passado com ovo a cavalo', 0.5, 0, 2)"));
        QVERIFY(t.exec("INSERT INTO artigo_grupos_opcoes (id, artigo_id, grupo_id, ordem) VALUES (1, 6, 1, 0)"));
        QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, limite_credito) VALUES "
                       "('501234567', 'Restaurante Marisqueira Oceano Atlântico, Lda', 'Avenida da República 1500', "
                       "'1050-191', 'Lisboa', 2500),"
                       "('502222222', 'Ana Sousa', 'Rua 2', '4000-001', 'Porto', 0)"));
        // A shop whose series are all registered: the login shows no series box.
        db().seriesEmFalta();
        QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
    }

    // Salão 2 and Esplanada 1 with open accounts.
    void contasAbertas()
    {
        QVERIFY(t.exec("INSERT INTO contas_abertas (mesa_id, operador_id, total, atualizado_em) VALUES "
                       "(2, 10, 23.4, '2026-03-14 12:00:00'), "
                       "((SELECT id FROM mesas WHERE nome = 'Esplanada 1'), 11, 7.5, '2026-03-14 12:05:00')"));
    }

    // The drawer of station 1 open with 150.00 by Ana since 08:00 today.
    void abrirCaixa()
    {
        QVERIFY(abrirCaixaTeste(t, 10, 150));
        QVERIFY(t.exec(QStringLiteral("UPDATE caixa_sessao SET data_abertura = '%1 08:00:00' WHERE estado = 'aberta'")
                           .arg(agoraEcras().date().toString(Qt::ISODate))));
    }
};

// Transport documents in the list's four states (communicated, refused, not
// communicated, cancelled) and van sales on for plate matricula: with
// AA-00-BB the network holds the van's warehouse and its global GT is
// issued; another plate leaves the van without its warehouse.
inline void guiasEcras(LojaEcras &l, const QString &matricula = QStringLiteral("AA-00-BB"))
{
    AppFiscal::carregar(&l.db());
    QVERIFY(registarSeriesTeste(l.t, {{6, QStringLiteral("GT")}, {7, QStringLiteral("GA")}}));
    QVERIFY(l.t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
    QVERIFY(l.db().configSet("armazens_rede_json", QString::fromUtf8(ApoioGuias::kRede)));
    QVERIFY(l.db().configSet("autovenda_ativo", "1"));
    QVERIFY(l.db().configSet("autovenda_matricula", matricula));
    QVERIFY(l.t.exec("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (1, 1, 100), (2, 1, 100)"));
    NovaGuia p = ApoioGuias::pedidoCliente();
    p.dest_nome = QStringLiteral("Restaurante Marisqueira Oceano Atlântico, Unipessoal Lda");
    p.descarga.localidade = QStringLiteral("Vila Nova de Gaia (Canidelo)");
    QList<qint64> ids;
    for (int i = 0; i < 4; ++i) {
        NovaGuia q = i == 2 ? ApoioGuias::pedido() : p;
        if (i == 1)
            q.tipo = QStringLiteral("GA");
        const ResultadoEmissaoGuia r = l.db().emitirGuia(q, 10);
        QVERIFY2(r.ok, qPrintable(r.erro));
        ids << r.id;
    }
    QVERIFY(l.t.exec(QStringLiteral("UPDATE guias SET at_estado = 'comunicada', at_codigo = 'ATC-0000012345' "
                                    "WHERE id = %1").arg(ids.at(0))));
    QVERIFY(l.t.exec(QStringLiteral("UPDATE guias SET at_estado = 'erro', at_msg = 'Recusada: NIF inválido' "
                                    "WHERE id = %1").arg(ids.at(1))));
    QString erro;
    QVERIFY(l.db().anularGuia(ids.at(3), QStringLiteral("Engano no destinatário"), 10, erro));
    if (matricula != QLatin1String("AA-00-BB"))
        return;
    const QVariantMap g = l.db().autovendaEmitirGuiaGlobalQml({QVariantMap{{"artigo_id", 1}, {"quantidade", 24}},
                                                               QVariantMap{{"artigo_id", 2}, {"quantidade", 12.5}}},
                                                              1, 10);
    QVERIFY2(g.value("ok").toBool(), qPrintable(g.value("erro").toString()));
}

// One way through the real main window to a screen. A path drives the window
// as a cashier would (PIN pad, table buttons, bar buttons) and calls
// fotografar once the screen shows; the picture holds the window and the
// dialogs over it.
// Holds the clock at agoraEcras while it lives.
struct RelogioEcras {
    RelogioEcras() { Relogio::definir(&agoraEcras); }
    ~RelogioEcras() { Relogio::definir(nullptr); }
    RelogioEcras(const RelogioEcras &) = delete;
    RelogioEcras &operator=(const RelogioEcras &) = delete;
};

class Percurso {
    RelogioEcras m_relogio; // first: the shop is made at the pictures' moment

public:
    // The main window on the application's screen, full screen, on the shop
    // with its open accounts and open drawer. Without it (comJanela false):
    // the empty screen of the start sequence, on a new shop.
    // preparar changes the shop before the window reads it.
    explicit Percurso(bool comJanela = true, const std::function<void(LojaEcras &)> &preparar = {})
        : loja(!comJanela)
    {
        if (comJanela) {
            loja.contasAbertas();
            loja.abrirCaixa();
        }
        if (preparar)
            preparar(loja);
        AppFiscal::carregar(&loja.db());
        I18n::carregarIdioma(&loja.db());
        QString erro;
        m_familias = familiasInstaladas(&erro);
        if (!erro.isEmpty())
            problemas << erro;
        if (comJanela) {
            janela = std::make_unique<MainWindow>(&loja.db());
            // The build's time stamp would change every picture at every build.
            if (auto *versao = janela->findChild<QLabel *>(QStringLiteral("versaoLabel")))
                versao->setText(QStringLiteral("V:1.02RC (1700000000)"));
            m_base = janela.get();
        } else {
            m_fundo = std::make_unique<QWidget>();
            m_fundo->setObjectName(QStringLiteral("ecraVazio"));
            m_fundo->setStyleSheet(QStringLiteral("QWidget#ecraVazio { background: black; }"));
            m_base = m_fundo.get();
        }
        prepararEcraInteiro(m_base);
        m_base->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_base));
        QObject::connect(&m_vigia, &QTimer::timeout, [this] { vigiar(); });
        m_vigia.start(100);
    }


    ~Percurso()
    {
        m_vigia.stop();
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *w : tops)
            if (w != m_base && w->isVisible())
                w->close();
        janela.reset();
        m_fundo.reset();
        I18n::carregarIdioma(nullptr);
    }

    LojaEcras loja;
    std::unique_ptr<MainWindow> janela;
    DatabaseManager &db() { return loja.db(); }
    QStringList problemas;
    QStringList fotografias;
    // Runs at every picture, before it is taken, with the picture's name.
    std::function<void(const QString &)> aoFotografar;

    static QSize tamanho() { return QGuiApplication::primaryScreen()->geometry().size(); }
    static QString sufixo() { return tamanho().width() == 1366 ? QString() : QStringLiteral("_%1").arg(tamanho().width()); }

    // Checks what shows now and, with TARVELO_CAPTURAS set, saves it as
    // nome + the size suffix. The problems are reported at the end of the row.
    void fotografar(const QString &nome)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (aoFotografar)
            aoFotografar(nome);
        fotografias << nome;
        const QStringList p = verificarEcra(m_base, excecoesToque(), m_familias);
        for (const QString &linha : p)
            problemas << nome + QStringLiteral(": ") + linha;
        guardarCaptura(fotografiaEcra(m_base), nome + sufixo() + QStringLiteral(".png"));
    }

    // ---- the cashier's moves ----

    // Types the PIN on the login page's keyboard and presses Enter.
    void entrar(const QString &pin)
    {
        auto *login = janela->findChild<LoginWidget *>();
        QTest::keyClicks(login, pin);
        QTest::keyClick(login, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // Ana logged in, on the tables page.
    void mesas() { entrar(QStringLiteral("246810")); }

    // Taps a table of the tables page's first tab.
    void mesa(const QString &nome)
    {
        auto *abas = janela->findChild<MesasWidget *>()->findChild<QTabWidget *>(QStringLiteral("abas"));
        QVERIFY(abas);
        abas->setCurrentIndex(0);
        const auto botoes = abas->currentWidget()->findChildren<QPushButton *>();
        for (QPushButton *b : botoes) {
            if (b->property("mesa_id").isValid() && b->text().contains(nome)) {
                QTest::mouseClick(b, Qt::LeftButton);
                QCoreApplication::processEvents();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no table ") + nome));
    }

    ComandaWidget *comanda() { return janela->findChild<ComandaWidget *>(); }

    // The visible button with this object name or exact text, in the window or
    // in a window over it (the last opened first).
    QPushButton *botao(const QString &nomeOuTexto)
    {
        QList<QWidget *> onde = janelasPorCima(m_base);
        onde.prepend(m_base);
        for (qsizetype i = onde.size() - 1; i >= 0; --i) {
            const auto bs = acharTodos<QPushButton>(onde.at(i));
            for (QPushButton *b : bs)
                if (b->isVisible() && (b->objectName() == nomeOuTexto || b->text() == nomeOuTexto))
                    return b;
        }
        return nullptr;
    }

    void tocar(const QString &nomeOuTexto)
    {
        QPushButton *b = botao(nomeOuTexto);
        if (!b) {
            problemas << QStringLiteral("no visible button %1").arg(nomeOuTexto);
            return;
        }
        b->click();
        QCoreApplication::processEvents();
    }

    // Runs abrir, which opens a modal window of class T (with object name
    // nome when given); naJanela runs in it, by default: picture foto, then
    // close it. Fails when no such window opened.
    template <class T = QDialog>
    void modal(const std::function<void()> &abrir, const QString &foto, const QString &nome = QString(),
               std::function<void(T *)> naJanela = {})
    {
        if (!naJanela)
            naJanela = [this, foto](T *d) {
                fotografar(foto);
                d->reject();
            };
        auto quando = nome.isEmpty() ? std::make_unique<QuandoModal<T>>(naJanela)
                                     : std::make_unique<QuandoModal<T>>(nome, naJanela);
        abrir();
        if (quando->vistos == 0)
            problemas << QStringLiteral("%1: no %2 %3 opened").arg(foto, QLatin1String(T::staticMetaObject.className()), nome);
    }

private:
    // A modal window that no path answers would hold the row forever: after
    // 15 s it is reported and closed.
    void vigiar()
    {
        QWidget *m = QApplication::activeModalWidget();
        if (m != m_modal) {
            m_modal = m;
            m_desde.start();
            return;
        }
        if (m && m_desde.elapsed() > 15000) {
            QString texto = m->windowTitle();
            if (auto *caixa = qobject_cast<QMessageBox *>(m))
                texto += QStringLiteral(" — ") + caixa->text();
            problemas << QStringLiteral("unanswered window %1: %2").arg(m->metaObject()->className(), texto);
            m_desde.start();
            // Out of this timer's call, which the window's own loop would hold.
            QTimer::singleShot(0, m, [m] {
                if (auto *d = qobject_cast<QDialog *>(m))
                    d->done(QDialog::Rejected);
                else
                    m->close();
            });
        }
    }

    std::unique_ptr<QWidget> m_fundo;
    QWidget *m_base = nullptr;
    QTimer m_vigia;
    QPointer<QWidget> m_modal;
    QElapsedTimer m_desde;
    QStringList m_familias;
};
