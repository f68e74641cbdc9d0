#pragma once
// The module's life: load-time initialisation, the hand-over of the host's
// connection, the opening of the pallet window and the release of everything.
#include <QDateTime>
#include <QString>

class QSqlDatabase;

namespace tavro::modulo {

// Creates the module-wide objects once (search dialogs, error dialog, data module).
// Needs a QApplication; returns false while there is none.
bool inicializar();
bool inicializado();

// Adopts the host's open connection and its *BDE* parameters. Throws on failure.
void DBSync(QSqlDatabase* host);
// Creates a pallet window; modal: after the clock check, and waits until it closes.
void Ex_F_Pallet(bool modal);
// Opens the weighing station's login modally (a workstation dedicated to the station),
// after the clock check of the modal pallet window; waits until it closes.
void Ex_F_ImpressaoEtiquetas();
// Destroys the module-wide objects and every window the module still has open.
void LibExit();

// Reads the *BDE* rows of the session table as name=value lines and deletes them.
QString LeituraParametrosSessao();

// True when the local clock is within three hours of the server's (exactly three still is).
bool RelogioConfere(const QDateTime& servidor, const QDateTime& local);

inline const QString MensagemRelogio = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

} // namespace tavro::modulo
