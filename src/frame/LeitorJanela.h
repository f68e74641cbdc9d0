#pragma once
// The barcode reader of a window, shared by every window that reads labels: a serial
// reader (`LeitorSerial`) or a keyboard reader that types into a field and ends each
// reading with Enter or Tab. Nothing here knows what a window does with a reading.
#include <QPointer>
#include <QString>
#include <functional>

class LeitorSerial;
class QLineEdit;
class QObject;
class QWidget;
struct TParametrizacaoPeriferico;

namespace tavro::leitura {

// Suspends a serial reader for its own life: whatever arrives meanwhile is dropped, and
// the suspension is lifted (buffers cleared) on every way out, errors included.
// Suspensions nest; a null reader is allowed (a keyboard station has none).
class SuspensaoLeitor {
public:
    explicit SuspensaoLeitor(LeitorSerial* leitor);
    ~SuspensaoLeitor();
    SuspensaoLeitor(const SuspensaoLeitor&) = delete;
    SuspensaoLeitor& operator=(const SuspensaoLeitor&) = delete;

private:
    QPointer<LeitorSerial> m_leitor;
};

// Each packet of the serial reader goes to `tratar` (inside the module's handler guard)
// with the reader suspended until the reading, its messages and its error, if any, are over.
void LigaLeitor(LeitorSerial* leitor, QObject* contexto, std::function<void(const QString&)> tratar);

// The keyboard reader's field: Enter, or the focus leaving the field for another control
// of its window after its text was typed, takes its trimmed text as one reading for
// `tratar` (inside the module's handler guard). The field is read-only while the reading
// is processed, and afterwards, whatever happened, focused again and either empty
// (`Limpar`: a refused reading is never joined to the next one) or with its text
// selected (`Selecionar`: the next reading replaces what the window shows there).
enum class AposLeitura { Limpar, Selecionar };
void LigaCampoLeitor(QLineEdit* campo, std::function<void(const QString&)> tratar,
                     AposLeitura apos = AposLeitura::Limpar);

// Gives the focus back to a reader field: at once, and again when its window is active
// once more (a message that has just closed gives the focus back to its window later).
void FocoNoLeitor(QLineEdit* campo);

// Opens a window's serial reader: the settings the reader remembers in the work
// folder's PORT.INI (as the reader set-up stores them), else the station's reader
// settings with its start and stop texts. False when the port cannot be opened.
bool AbreLeitorJanela(LeitorSerial* leitor, const TParametrizacaoPeriferico& p);

// The reader set-up of a window: the port closed, its settings dialog, the settings
// remembered in the work folder's PORT.INI when `gravar`, the port opened again with
// empty buffers.
void ConfiguraLeitorJanela(QWidget* janela, LeitorSerial* leitor, bool gravar);

} // namespace tavro::leitura
