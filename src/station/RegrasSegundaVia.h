#pragma once
// The rules of a second copy (and a reprint) of a box label, shared by the station and
// the pallet window: the box as a copy reads it, the user's rights, the copies already
// printed against the company's limit, the layouts and the label record handed to the
// label thread. No windows here: the callers tell the operator.
#include "U_GeraEtiquetaTesteira.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace tavro::segundavia {

// The box of a label: the live box, else the reversed one (`estorno` 1). Columns:
// id_lote_entrada, numero_caixa, estorno, expedido, cancelado, segunda_via, bloqueado,
// codigo_produto, descricao, utiliza_pre_pesagem, imprimir_etiqueta_producao,
// id_layout_exp, id_layout_exp_secundario, ativo (the layout's; null: no layout),
// id_tabela_pcp, id_linha_producao, origem (of the box's line), imprime_etiqueta_pallet (its
// order item palletises its boxes, or its order prints pallet labels),
// id_pallet, id_idioma, possui_pre_etiqueta. Empty: no box of that number.
QSqlRecord BuscaCaixa(const QSqlDatabase& db, const QString& numero);

// Employee rights (no employee of that user name: false).
bool PermiteSegundaVia(const QString& usuario);
bool PermiteReimpressao(const QString& usuario);

// Second copies already printed of a box.
int QuantidadeSegundasVias(const QVariant& idLoteEntrada);

QString MensagemEstornada(const QString& numero);
inline const QString MensagemCancelada = QStringLiteral("Etiqueta está Cancelada!");
QString MensagemLimite(const QString& numero, int limite);
QString MensagemNaoImprime(const QString& codigoProduto);
inline const QString MensagemSemPermissao =
    QStringLiteral("Usuário sem permissão para emitir segunda via de etiqueta! Verifique as permissões no cadastro de "
                   "funcionário!");

// What a copy of this box comes to. `limite`: the company's quantidade_segunda_via.
enum class Resultado { Imprime, Estornada, Cancelada, LimiteAtingido };
Resultado Verifica(const QSqlRecord& caixa, int limite);
// The box has as many copies as the limit allows (a box never marked as a copy is still
// printed, and the operator is told the limit was reached).
bool LimiteAlcancado(const QSqlRecord& caixa, int limite);

// The layouts of a copy: the box's item or material layout, else the caller's default.
struct Layouts {
    double primario = 0, secundario = 0;
};
Layouts LayoutsDaCaixa(const QSqlRecord& caixa, double padrao, double padraoSecundario);

// The label record of a second copy (reprint: `reimpressao`), for the label thread.
TEtiqueta Registro(const QSqlRecord& caixa, const Layouts& layouts, const QString& porta, const QVariant& idioma,
                   const QVariant& motivo, bool reimpressao);

} // namespace tavro::segundavia
