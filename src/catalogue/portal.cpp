// SPDX-License-Identifier: GPL-3.0-or-later
// The operator portal's reply to the account lookup.
#include "catalogue/catalogue.h"
#include "catalogue/reply_json.h"
#include "catalogue/transport.h"
#include "model/errors.h"

#include <optional>

namespace talvo {

namespace {

namespace dom = simdjson::dom;

// The members of one account object the reader uses; a key that is absent leaves its member empty.
struct AccountFields
{
    std::optional<dom::element> id, userType, userName, userPass, dnsBase;
};

// Walks the object's members once and ignores any key it does not use.
AccountFields fieldsOf(dom::object account)
{
    AccountFields fields; // a key given twice counts with its last value
    for (const dom::key_value_pair field : account) {
        if (field.key == "id")
            fields.id = field.value;
        else if (field.key == "user_type")
            fields.userType = field.value;
        else if (field.key == "user_name")
            fields.userName = field.value;
        else if (field.key == "user_pass")
            fields.userPass = field.value;
        else if (field.key == "dns_base")
            fields.dnsBase = field.value;
    }
    return fields;
}

bool isString(const std::optional<dom::element> &value)
{
    return value && value->is_string();
}

// The caller must have checked isString() first, because value_unsafe() does no type check.
QString textOf(const std::optional<dom::element> &value)
{
    return detail::toQString(value->get_string().value_unsafe());
}

} // namespace

QList<ManagedMediaAccount> parseManagedAccounts(QByteArrayView body)
{
    dom::parser parser;
    // With padded false the parser works on a copy of the body; an empty or non-JSON body throws
    // JsonError here.
    const dom::element root = detail::parseReply(parser, body, false);

    dom::object top;
    dom::array accounts;
    std::optional<dom::element> list;
    // get() returns an error code, so a false result means the root is an object; a repeated
    // "accounts" key keeps its last value.
    if (!root.get_object().get(top)) {
        for (const dom::key_value_pair field : top) {
            if (field.key == "accounts")
                list = field.value;
        }
    }
    // The whole list is checked before any entry is built, so one non-object entry refuses the
    // reply; an empty array gives an empty list.
    bool usable = list && !list->get_array().get(accounts);
    if (usable) {
        for (const dom::element account : accounts)
            usable = usable && account.is_object();
    }
    if (!usable)
        throw PlayerIssue(QStringLiteral("Invalid media account response."));

    QList<ManagedMediaAccount> out;
    for (const dom::element account : accounts) {
        const AccountFields fields = fieldsOf(account.get_object().value_unsafe());
        // A missing or non-string user_type becomes empty and is then refused below.
        const std::string_view type = isString(fields.userType) ? fields.userType->get_string().value_unsafe() : "";
        const bool playlist = type == "playlist";
        const bool idUsable = fields.id && (fields.id->is_string() || fields.id->is_number() || fields.id->is_bool());
        if (!(playlist || type == "xui") || !isString(fields.userName) || !isString(fields.userPass) ||
            !isString(fields.dnsBase) || !idUsable)
            throw PlayerIssue(
                QStringLiteral("This account is not supported. Ask your administrator for M3U or Xtream access."));

        const QString address = textOf(fields.dnsBase);
        // Only the check matters here: the stored address is the text as sent, not the parsed
        // QUrl.
        Transport::url(address); // refuses anything but a complete http(s) address

        ManagedMediaAccount managed;
        // The id becomes its value text, so 7 gives "Talvo account 7" and true gives "Talvo
        // account 1".
        managed.id = detail::valueText(*fields.id);
        managed.source.name = QStringLiteral("Talvo account ") + managed.id;
        managed.source.type = playlist ? QStringLiteral("m3u") : QStringLiteral("xtream");
        managed.source.address = address;
        managed.source.username = textOf(fields.userName);
        managed.source.password = textOf(fields.userPass);
        out.append(std::move(managed));
    }
    return out;
}

} // namespace talvo
