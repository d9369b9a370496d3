#include "screens/account.h"

#include "core/all_translations.h"
#include "service/appdata.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AccountState::AccountState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("account"));
    auto *layout = new QVBoxLayout(this);
    auto *back = new QPushButton(QStringLiteral("←"), this);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &AccountState::closeRequested);
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addStretch();
    const AppData &app = appData();
    auto *who = new QLabel(app.mEmail.isEmpty() ? allTranslations().text(QStringLiteral("caption"),
                                                                         QStringLiteral("account"))
                                                : app.mEmail,
                           this);
    who->setAlignment(Qt::AlignCenter);
    layout->addWidget(who);
    layout->addStretch();
}
