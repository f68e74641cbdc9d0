/*
 * Runs a caller's SQL statement as a derived table in a modal grid, lets the operator narrow and
 * sort it, and hands back one column of the chosen row. Open builds the statement as a list of
 * lines with two marker comments. Searching replaces the lines between the markers and a header
 * click replaces those from the second marker on, and AbrirQuery then reruns the whole list. The
 * typed text travels as a bound value, kept beside the lines so that sorting after a search still
 * has it. Date columns get special care so that searches agree with the text shown in the grid.
 */
#include "ui_C_PesquisaGlobal5.h"

#include "C_PesquisaGlobal5.h"

#include "Banco.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {
// Both marks are SQL comments, so they can stay in the executed statement while showing where the
// condition and the sort order begin.
const QString MarcaWhere = QStringLiteral("/* Clausula WHERE */");
const QString MarcaOrder = QStringLiteral("/* Clausula ORDER BY */");
// The name is reserved for the search: AbrirQuery overwrites a caller's value of the same name
// whenever the placeholder occurs in the statement.
const QString Parametro = QStringLiteral(":valor_pesquisa");

// Scans backwards because the marks are appended after the caller's SQL, so a similar text inside
// that SQL is not taken for the real mark. Gives -1 when no line has it.
qsizetype ultimaLinhaCom(const QStringList& linhas, const QString& marca)
{
    for (qsizetype i = linhas.size() - 1; i >= 0; --i)
        if (linhas[i].contains(marca))
            return i;
    return -1;
}

// Dates in the grid as everywhere in the module: dd/MM/yyyy, with the time only when
// there is one.
QString textoData(const QVariant& v)
{
    // The formats here and in expressaoData must change together, or a search would compare a text
    // different from the one displayed.
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QDateTime d = v.toDateTime();
    return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd/MM/yyyy"))
                                   : d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The same text computed by the database, so that a search compares what the grid shows.
QString expressaoData(const QString& coluna, int tipo)
{
    if (tipo == QMetaType::QDate)
        return QStringLiteral("to_char(%1, 'DD/MM/YYYY')").arg(coluna);
    // A timestamp of 5 March 2024 14:30 becomes "05/03/2024 14:30:00", while one at exactly
    // midnight becomes "05/03/2024", as in textoData.
    return QStringLiteral("CASE WHEN CAST(%1 AS time) = '00:00' THEN to_char(%1, 'DD/MM/YYYY') "
                          "ELSE to_char(%1, 'DD/MM/YYYY HH24:MI:SS') END")
        .arg(coluna);
}

bool tipoData(int tipo)
{
    return tipo == QMetaType::QDate || tipo == QMetaType::QDateTime;
}

// Formats on display only; the model keeps the raw date, which is what B_OKClick returns.
class DelegadoDatas : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& v, const QLocale& l) const override
    {
        if (!v.isNull() && tipoData(v.metaType().id()))
            return textoData(v);
        return QStyledItemDelegate::displayText(v, l);
    }
};

// Shows the wait cursor for the lifetime of the object. The destructor restores it even when a
// search leaves by an exception, which keeps Qt's stack of override cursors balanced.
class Ampulheta {
public:
    Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ampulheta() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : QDialog(parent), ui(new Ui::TF_PesquisaGlobal5)
{
    m_moldura = tavro::MontarMoldura(this, false);
    tavro::AplicarTela(this, m_moldura, ui);
    resize(540, 438 + 40);
    m_query = new QSqlQueryModel(this);
    ui->DBGrid1->setModel(m_query);
    ui->DBGrid1->setItemDelegate(new DelegadoDatas(ui->DBGrid1));
    ui->DBGrid1->horizontalHeader()->setSectionsClickable(true);
    QFont negrito = ui->DBGrid1->horizontalHeader()->font();
    negrito.setBold(true);
    ui->DBGrid1->horizontalHeader()->setFont(negrito);
    // The order matters: Open's DefaultOperator is a 1-based position in this list (1 is
    // "Iniciado", 4 is "="). The texts matter too, since Predicado and ValorPredicado compare
    // against them.
    ui->ComboBox2->addItems({QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                             QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                             QStringLiteral(">="), QStringLiteral("<>")});
    ui->B_Tabela->hide();
    ui->B_Localiza->setEnabled(false);

    // Wraps a method so that it runs inside tavro::guarda. The search throws on a bad operator or
    // date, and Qt does not support exceptions that escape from a slot.
    auto guardado = [this](void (TF_PesquisaGlobal5::*metodo)()) {
        return [this, metodo] { tavro::guarda([this, metodo] { (this->*metodo)(); }); };
    };
    connect(ui->B_OK, &QToolButton::clicked, this, guardado(&TF_PesquisaGlobal5::B_OKClick));
    connect(ui->B_Cancela, &QToolButton::clicked, this, guardado(&TF_PesquisaGlobal5::B_CancelaClick));
    connect(ui->B_Localiza, &QToolButton::clicked, this, guardado(&TF_PesquisaGlobal5::B_LocalizaClick));
    connect(ui->Word_Search, &QLineEdit::textChanged, this,
            [this](const QString& t) { ui->B_Localiza->setEnabled(!t.isEmpty()); });
    connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this, guardado(&TF_PesquisaGlobal5::B_OKClick));
    connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { tavro::guarda([this, c] { DBGrid1TitleClick(c); }); });

    // PopupMenu1: F3 search, Enter OK, Esc cancel.
    ui->Localizar1->setShortcut(Qt::Key_F3);
    // With the window context and the action added to the dialog itself, F3 works whichever of its
    // controls has the focus.
    ui->Localizar1->setShortcutContext(Qt::WindowShortcut);
    addAction(ui->Localizar1);
    connect(ui->Localizar1, &QAction::triggered, ui->B_Localiza, [this] {
        // The tag is 1 only while the dialog is open in word-search mode; in the plain list F3
        // does nothing.
        if (property("tag").toInt() == 1)
            tavro::guarda([this] { B_LocalizaClick(); });
    });
    ui->DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->DBGrid1->addActions({ui->Localizar1, ui->OK1, ui->Cancela1});
    connect(ui->OK1, &QAction::triggered, ui->B_OK, &QToolButton::click);
    connect(ui->Cancela1, &QAction::triggered, ui->B_Cancela, &QToolButton::click);
    ui->DBGrid1->installEventFilter(this);
    ui->Word_Search->installEventFilter(this);
    setProperty("tag", 0);
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5()
{
    delete ui;
}

// Turns the operator's caption into SQL. Only the listed captions pass and anything else throws,
// so free text never reaches the statement by this route. The value is unused because it is bound,
// not written into the text.
QString TF_PesquisaGlobal5::Predicado(const QString& operador, const QString& /*valor*/) const
{
    if (operador == QLatin1String("Contendo") || operador == QLatin1String("Iniciado") ||
        operador == QLatin1String("Finalizado"))
        return QStringLiteral("LIKE ") + Parametro;
    static const QStringList comparacoes{QStringLiteral("="), QStringLiteral("<"),  QStringLiteral("<="),
                                         QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")};
    if (comparacoes.contains(operador))
        return operador + QLatin1Char(' ') + Parametro;
    throw tavro::Erro(QStringLiteral("Operador de pesquisa inválido: ") + operador);
}

// Trims the text and adds the LIKE wildcards: " abc " gives "%abc%" for Contendo, "abc%" for
// Iniciado, "%abc" for Finalizado and plain "abc" for the comparisons.
QString TF_PesquisaGlobal5::ValorPredicado(const QString& operador, const QString& valor)
{
    const QString v = valor.trimmed();
    if (operador == QLatin1String("Contendo"))
        return QLatin1Char('%') + v + QLatin1Char('%');
    if (operador == QLatin1String("Iniciado"))
        return v + QLatin1Char('%');
    if (operador == QLatin1String("Finalizado"))
        return QLatin1Char('%') + v;
    return v;
}

// Runs the current lines with the caller's values, which are needed again on every rerun because
// the caller's SQL stays inside the statement.
void TF_PesquisaGlobal5::AbrirQuery()
{
    const QString sql = m_linhas.join(QLatin1Char('\n'));
    QVariantMap valores = m_parametros;
    // The search value is added only once a condition is present. The key is the placeholder
    // without its colon, hence mid(1).
    if (sql.contains(Parametro))
        valores.insert(Parametro.mid(1), m_valor);
    tavro::abrirModelo(m_query, tavro::Data_Base(), sql, valores);
    QueryAfterOpen();
    // Selecting the first row lets Enter accept a result straight away.
    if (m_query->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_query->index(0, 0));
}

// Hides a column named ROWID in any letter case. It stays in the model, so it still counts in the
// column positions and can be the returned field.
void TF_PesquisaGlobal5::QueryAfterOpen()
{
    const QSqlRecord r = m_query->record();
    for (int c = 0; c < r.count(); ++c)
        ui->DBGrid1->setColumnHidden(c, r.fieldName(c).toUpper() == QLatin1String("ROWID"));
}

// Resets the state of the previous use, runs the statement unfiltered, sets up the search controls
// and blocks until the dialog closes. A null result can mean cancelled, no rows, a ResultField out
// of range or a null in the chosen cell.
QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField, const QVariantMap& Parametros)
{
    m_query->clear();
    m_parametros = Parametros;
    m_valor = QVariant();
    m_resultado = QVariant();
    m_resultField = ResultField;
    m_linhas = {QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), MarcaWhere, MarcaOrder};
    // PostgreSQL wants a name for a derived table.
    m_linhas[2] = QStringLiteral(") pesquisa");
    if (!OrderField.trimmed().isEmpty())
        m_linhas << QStringLiteral("ORDER BY ") + tavro::identificador(OrderField.trimmed());
    AbrirQuery();

    const bool palavra = Style == pgStyle::pgWordSearch;
    ui->B_Localiza->setVisible(palavra);
    ui->Panel1->setVisible(palavra);
    ui->Localizar1->setEnabled(palavra);
    if (palavra) {
        ui->ComboBox1->clear();
        m_tipos.clear();
        const QSqlRecord r = m_query->record();
        for (int c = 0; c < r.count(); ++c) {
            ui->ComboBox1->addItem(r.fieldName(c));
            m_tipos.insert(r.fieldName(c), r.field(c).metaType().id());
        }
        // DefaultField counts all columns, ROWID included, so the selection is made before that
        // entry is removed below. A field of 3 selects index 2, and values out of range are
        // clamped.
        ui->ComboBox1->setCurrentIndex(qBound(0, DefaultField - 1, ui->ComboBox1->count() - 1));
        for (int i = 0; i < ui->ComboBox1->count(); ++i)
            if (ui->ComboBox1->itemText(i).toUpper() == QLatin1String("ROWID")) {
                ui->ComboBox1->removeItem(i);
                break;
            }
        ui->ComboBox2->setCurrentIndex(qBound(0, DefaultOperator - 1, ui->ComboBox2->count() - 1));
        ui->B_Localiza->setEnabled(!ui->Word_Search->text().isEmpty());
    }
    // Must be set before the dialog is shown, because showEvent reads it to choose which control
    // gets the focus.
    setProperty("tag", palavra ? 1 : 0);
    const int r = tavro::modal::exec(this);
    const QVariant resultado = r == QDialog::Accepted ? m_resultado : QVariant();
    m_query->clear();
    m_parametros.clear();
    return resultado;
}

void TF_PesquisaGlobal5::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    const auto focar = [this] {
        if (property("tag").toInt() == 1) {
            ui->Word_Search->setFocus();
            ui->Word_Search->selectAll();
        } else {
            ui->DBGrid1->setFocus();
        }
    };
    focar();
    QTimer::singleShot(0, this, focar); // again once the window is active
}

void TF_PesquisaGlobal5::B_OKClick()
{
    const QModelIndex atual = ui->DBGrid1->currentIndex();
    // Without a current row the first one is taken. An empty grid still closes as accepted, but
    // with a null result.
    const int linha = atual.isValid() ? atual.row() : 0;
    if (m_query->rowCount() > linha && m_resultField >= 1 && m_resultField <= m_query->columnCount())
        m_resultado = m_query->record(linha).value(m_resultField - 1);
    else
        m_resultado = QVariant();
    done(QDialog::Accepted);
}

void TF_PesquisaGlobal5::B_CancelaClick()
{
    done(QDialog::Rejected);
}

// Builds a condition from the chosen column, operator and text, swaps it for the previous one and
// reruns the statement. A search therefore always filters the caller's full row set, not the rows
// left by the last search.
void TF_PesquisaGlobal5::B_LocalizaClick()
{
    const QString coluna = tavro::identificador(ui->ComboBox1->currentText());
    const QString operador = ui->ComboBox2->currentText();
    // Also checks the operator: an unknown one throws here, before the stored lines are touched.
    const bool like = Predicado(operador, {}).startsWith(QLatin1String("LIKE"));
    const int tipo = m_tipos.value(ui->ComboBox1->currentText(), QMetaType::UnknownType);
    QString expressao, valor = ui->Word_Search->text();
    QString condicao; // a date compared as a date (the other conditions come from Predicado)
    if (tipoData(tipo) && !like) {
        const QString t = valor.trimmed();
        QDateTime dataHora;
        // The first format that fits wins, so a time may be typed with or without seconds and with
        // one-digit day, month or hour.
        for (const char* f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "d/M/yyyy H:mm:ss", "d/M/yyyy H:mm"})
            if (!dataHora.isValid())
                dataHora = QDateTime::fromString(t, QLatin1String(f));
        QDate dia = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (!dia.isValid())
            dia = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
        if (!dataHora.isValid() && !dia.isValid()) {
            tavro::modal::aviso(QStringLiteral("Data inválida! Informe a data como dd/mm/aaaa."), this);
            throw tavro::Abort();
        }
        // "05/03/2024 14:30" on a timestamp column is compared to the second, bound as "2024-03-05
        // 14:30:00".
        if (dataHora.isValid() && tipo == QMetaType::QDateTime) {
            expressao = coluna;
            condicao = operador + QStringLiteral(" CAST(") + Parametro + QStringLiteral(" AS timestamp)");
            valor = dataHora.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        } else {
            // A timestamp column is cut down to its date, so "=" with "5/3/2024" (bound as
            // "2024-03-05") finds rows from any hour of that day. On a pure date column a typed
            // time is dropped.
            expressao = tipo == QMetaType::QDate ? coluna : QStringLiteral("CAST(%1 AS date)").arg(coluna);
            condicao = operador + QStringLiteral(" CAST(") + Parametro + QStringLiteral(" AS date)");
            valor = (dataHora.isValid() ? dataHora.date() : dia).toString(QStringLiteral("yyyy-MM-dd"));
        }
    } else if (tipoData(tipo)) {
        expressao = expressaoData(coluna, tipo); // digits and separators: no case to fold
    } else if (ui->RadioMaiuscula->isChecked()) {
        // Column and value are folded to the same case, which makes the match ignore case; the
        // cast lets Upper work on columns that are not text.
        expressao = QStringLiteral("Upper(CAST(%1 AS text))").arg(coluna);
        valor = valor.toUpper();
    } else if (ui->RadioMinuscula->isChecked()) {
        expressao = QStringLiteral("Lower(CAST(%1 AS text))").arg(coluna);
        valor = valor.toLower();
    } else {
        // LIKE needs text, whereas a comparison keeps the column's own type, so numbers are
        // ordered as numbers.
        expressao = like ? QStringLiteral("CAST(%1 AS text)").arg(coluna) : coluna;
    }
    Ampulheta ampulheta;
    const qsizetype w = ultimaLinhaCom(m_linhas, MarcaWhere);
    const qsizetype o = ultimaLinhaCom(m_linhas, MarcaOrder);
    if (w >= 0 && o > w)
        m_linhas.erase(m_linhas.begin() + w, m_linhas.begin() + o);
    const qsizetype onde = w >= 0 && o > w ? w : qMax<qsizetype>(0, ultimaLinhaCom(m_linhas, MarcaOrder));
    m_linhas.insert(onde, MarcaWhere);
    m_linhas.insert(onde + 1, QStringLiteral("WHERE ") + expressao + QLatin1Char(' ') +
                                  (condicao.isEmpty() ? Predicado(operador, valor) : condicao));
    // Date values are already in their final form; the others still need trimming and wildcards.
    m_valor = condicao.isEmpty() ? ValorPredicado(operador, valor) : valor;
    AbrirQuery();
    // A single match is accepted at once and closes the dialog. The canFetchMore test matters
    // because the model may load rows in blocks, so rowCount alone need not be the full total.
    if (m_query->rowCount() == 1 && !m_query->canFetchMore()) {
        ui->B_OK->click();
        return;
    }
    if (m_query->rowCount() >= 2)
        throw tavro::Abort(); // the key that started the search does nothing further
}

// Replaces everything from the ORDER BY mark on with an ascending sort by the clicked column. The
// search condition stands before that mark, so it and its bound value stay in force.
void TF_PesquisaGlobal5::DBGrid1TitleClick(int coluna)
{
    Ampulheta ampulheta;
    qsizetype o = ultimaLinhaCom(m_linhas, MarcaOrder);
    if (o < 0)
        o = 0;
    m_linhas.erase(m_linhas.begin() + o, m_linhas.end());
    m_linhas << MarcaOrder << QStringLiteral("ORDER BY ") + tavro::identificador(m_query->record().fieldName(coluna));
    AbrirQuery();
}

// Gives Enter a meaning per control: accept in the grid, search in the text field. Returning true
// consumes the key, so QDialog does not also press its default button.
bool TF_PesquisaGlobal5::eventFilter(QObject* alvo, QEvent* evento)
{
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            if (alvo == ui->DBGrid1) {
                ui->B_OK->click();
                return true;
            }
            if (alvo == ui->Word_Search) {
                // PopupMenu2 "Localizar": search, then the grid takes the focus.
                if (tavro::guarda([this] { B_LocalizaClick(); }) && isVisible())
                    ui->DBGrid1->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(alvo, evento);
}

// This class and the two below behave exactly like the base dialog and differ only in their object
// names.
TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : TF_PesquisaGlobal5(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent) : TF_PesquisaGlobal5(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent) : TF_PesquisaGlobal5(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
}
