/*
 * Turns a snapshot of the station into one verdict, running the checks in a fixed order and
 * stopping at the first that fails. The operator therefore sees one reason at a time, and registra
 * becomes true only after the last check has passed.
 */
#include "ConfirmacaoPesagem.h"

namespace tavro::estacao {

namespace {

QString Kg(qint64 gramas)
{
    // Three decimals keep every gram: 12345 becomes "12.345".
    return QString::number(double(gramas) / 1000.0, 'f', 3);
}

} // namespace

DecisaoConfirmacao DecideConfirmacao(const SituacaoConfirmacao& s)
{
    DecisaoConfirmacao d;
    if (!s.producaoIniciada) {
        d.motivo = QStringLiteral("Inicie a produção <F1> antes de confirmar a pesagem.");
        return d;
    }
    if (!s.produtoPronto) {
        d.motivo = QStringLiteral("Informe o Produto!");
        return d;
    }
    if (!s.taraValida) {
        d.motivo = MensagemTaraNegativa;
        return d;
    }
    if (!s.pesoEstavel) {
        d.motivo = QStringLiteral("Aguarde o peso estável da caixa na balança.");
        return d;
    }
    if (!s.caixaNova) {
        d.motivo = MensagemCaixaNaoNova;
        return d;
    }
    // Zero is refused as well as a negative net weight, even when the range check below is off.
    if (s.liquidoGramas <= 0) {
        d.motivo = QStringLiteral("Peso Líquido inválido!") + QLatin1Char('\r') +
                   QStringLiteral("Verifique o peso para não ser negativo");
        return d;
    }
    // Both switches must be on, and the limits themselves pass: with 10000 to 12000 grams, 12000
    // is accepted and 12001 refused.
    if (s.validaPesoMinimoMaximo && s.verificaFaixa &&
        (s.liquidoGramas > s.maximoGramas || s.liquidoGramas < s.minimoGramas)) {
        // The same refusal as the label's own check, said before anything is issued.
        d.motivo = QStringLiteral("Peso inválido!") + QLatin1Char('\r') + QStringLiteral("Deve estar entre ") +
                   Kg(s.minimoGramas) + QStringLiteral(" Kg e ") + Kg(s.maximoGramas) + QStringLiteral(" Kg");
        return d;
    }
    d.registra = true;
    return d;
}

} // namespace tavro::estacao
