#include "ui/tabelas/TabelasWidget.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "operadores/UtilizadorGestao.h"
#include "ui/CoresTema.h"
#include "ui/tabelas/TabelasComum.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace TabelasComum;

namespace {
const QStringList kColUtilizadores{QStringLiteral("gestao.col_nome"),  QStringLiteral("gestao.col_email"),
                                   QStringLiteral("gestao.col_pin"),   QStringLiteral("gestao.col_papel"),
                                   QStringLiteral("gestao.col_gestor"), QStringLiteral("gestao.col_super_user"),
                                   QStringLiteral("gestao.col_estado")};

QTableWidgetItem *centrado(const QString &texto)
{
    auto *it = new QTableWidgetItem(texto);
    it->setTextAlignment(Qt::AlignCenter);
    return it;
}

QString simNao(bool v)
{
    return I18n::t(v ? QStringLiteral("app.sim") : QStringLiteral("app.nao"));
}
} // namespace

QWidget *TabelasWidget::construirPaginaUtilizadores()
{
    QBoxLayout *v = nullptr;
    QWidget *p = novaPagina(&v);
    p->setObjectName(QStringLiteral("paginaUtilizadores"));
    rotuloInfoUtilizadores = new QLabel(I18n::t(QStringLiteral("gestao.config_utilizadores_info")));
    rotuloInfoUtilizadores->setWordWrap(true);
    rotuloInfoUtilizadores->setTextFormat(Qt::PlainText);
    rotuloInfoUtilizadores->setStyleSheet(
        QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; background: transparent;"));
    v->addWidget(rotuloInfoUtilizadores);
    auto *barra = new QHBoxLayout;
    botaoNovoUtilizador = novoBotao(QStringLiteral("gestao.novo_utilizador"), true);
    botaoEditarUtilizador = novoBotao(QStringLiteral("gestao.editar"), false);
    botaoEliminarUtilizador = novoBotao(QStringLiteral("gestao.eliminar"), false);
    barra->addWidget(botaoNovoUtilizador);
    barra->addStretch(1);
    barra->addWidget(botaoEditarUtilizador);
    barra->addWidget(botaoEliminarUtilizador);
    v->addLayout(barra);
    tabelaUtilizadores = novaTabela(kColUtilizadores);
    tabelaUtilizadores->setObjectName(QStringLiteral("tabelaUtilizadores"));
    tabelaUtilizadores->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(tabelaUtilizadores, 1);
    connect(botaoNovoUtilizador, &QPushButton::clicked, this, &TabelasWidget::novoUtilizador);
    connect(botaoEditarUtilizador, &QPushButton::clicked, this, &TabelasWidget::editarUtilizadorSelecionado);
    connect(botaoEliminarUtilizador, &QPushButton::clicked, this, &TabelasWidget::eliminarUtilizador);
    connect(tabelaUtilizadores, &QTableWidget::itemDoubleClicked, this, [this] { editarUtilizadorSelecionado(); });
    return p;
}

void TabelasWidget::definirCabecalhosUtilizadores()
{
    if (tabelaUtilizadores)
        definirCabecalhos(tabelaUtilizadores, kColUtilizadores);
}

void TabelasWidget::atualizarUtilizadores()
{
    if (!tabelaUtilizadores || !db)
        return;
    static const QSet<QString> papeis{QStringLiteral("admin"), QStringLiteral("gerente"), QStringLiteral("caixa"),
                                      QStringLiteral("mesas"), QStringLiteral("aprendiz")};
    const QString traco(QChar(0x2014));
    const QList<UtilizadorGestao> lista = db->listarUtilizadores();
    tabelaUtilizadores->setRowCount(int(lista.size()));
    for (int r = 0; r < lista.size(); ++r) {
        const UtilizadorGestao &u = lista.at(r);
        auto *nome = new QTableWidgetItem(u.nome);
        nome->setData(Qt::UserRole, u.id);
        tabelaUtilizadores->setItem(r, 0, nome);
        tabelaUtilizadores->setItem(r, 1, new QTableWidgetItem(u.email));
        tabelaUtilizadores->setItem(r, 2, new QTableWidgetItem(u.tem_pin ? QString(4, QChar(0x2022)) : traco));
        tabelaUtilizadores->setItem(
            r, 3, centrado(papeis.contains(u.papel) ? I18n::t(QStringLiteral("gestao.papel_") + u.papel) : traco));
        tabelaUtilizadores->setItem(r, 4, centrado(simNao(u.gestor_pos)));
        tabelaUtilizadores->setItem(r, 5, centrado(simNao(u.super_user)));
        tabelaUtilizadores->setItem(r, 6, centrado(I18n::t(u.ativo ? QStringLiteral("gestao.estado_ativo")
                                                                    : QStringLiteral("gestao.estado_inativo"))));
    }
}
