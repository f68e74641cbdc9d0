#pragma once
// Whether the box on the scale may be confirmed: the one decision behind the station's
// confirmation light and its confirm key. The light is on exactly when the key would
// record the box; when it would not, the reason is the text the operator is shown.
#include <QString>
#include <QtGlobal>

namespace tavro::estacao {

struct SituacaoConfirmacao {
    bool producaoIniciada = false; // production was started (F1)
    bool produtoPronto = false;    // the product's entry completed and its record is loaded
    bool taraValida = true;        // the tare computed for the product is not negative
    bool pesoEstavel = false;      // a stable weight is on the scale (or a standard weight was given)
    bool caixaNova = false;        // the scale was emptied since the last box recorded
    qint64 liquidoGramas = 0;      // the net weight the label would carry
    bool validaPesoMinimoMaximo = false;
    bool verificaFaixa = true; // the product's weight range applies to this label
    qint64 minimoGramas = 0;
    qint64 maximoGramas = 0;
};

struct DecisaoConfirmacao {
    bool registra = false;
    QString motivo; // why not (empty when the box is recorded)
};

DecisaoConfirmacao DecideConfirmacao(const SituacaoConfirmacao& s);

// The weight on the scale is not that of a new box (recorded already, or on the scale
// since before production started).
inline const QString MensagemCaixaNaoNova =
    QStringLiteral("Esvazie a balança antes de pesar a próxima caixa: o peso atual não é de uma caixa nova.");
inline const QString MensagemTaraNegativa =
    QStringLiteral("O valor da tara não pode ser menor que zero! Verifique no cadastro do produto os pesos das "
                   "embalagens e taras cadastradas!");

} // namespace tavro::estacao
