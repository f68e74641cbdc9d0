#pragma once
// The pallet maintenance window "Manutenção Pallet", hub of the module.
#include <QPointer>
#include <QWidget>

namespace Ui { class TF_Pallet; }

class TF_Pallet : public QWidget {
    Q_OBJECT
public:
    explicit TF_Pallet(QWidget* parent = nullptr);
    ~TF_Pallet() override;

private:
    Ui::TF_Pallet* ui;
};

// The newest pallet window.
extern QPointer<TF_Pallet> F_Pallet;
