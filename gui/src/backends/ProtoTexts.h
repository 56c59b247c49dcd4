#pragma once

#include <google/protobuf/repeated_field.h>

#include <QString>
#include <QStringList>

#include <string>

namespace Tivor::Gui {

// Texts between the screens' lists and the messages' repeated strings, as UTF-8, in order.
inline void appendTexts(google::protobuf::RepeatedPtrField<std::string>* field, const QStringList& texts)
{
    for (const QString& text : texts) {
        field->Add(text.toStdString());
    }
}

inline QStringList textsOf(const google::protobuf::RepeatedPtrField<std::string>& field)
{
    QStringList texts;
    for (const std::string& text : field) {
        texts.append(QString::fromStdString(text));
    }
    return texts;
}

} // namespace Tivor::Gui
