/*
 * Fills in and reads back a message's envelope: sender, sender address and recipients. Envelope
 * and recipients are reached from the message as separate wrappers over the library's own objects,
 * so what one wrapper writes, another of the same object reads.
 */
#include "RAVOSDK/IMessage.h"

#include "RAVOSDK/CException.h"
#include "RAVOSDK/CObjectWrap.h"

namespace RAVOSDK {

CPtr<IEnvelope> CObjectWrap<IMessage>::GetEnvelope()
{
    return wrap<IEnvelope>(entry<void* (*)(void*)>(Entry::CSDKMessage_GetEnvelope)(_handle));
}

void CObjectWrap<IMessage>::SetSenderID(const char* senderID)
{
    entry<void (*)(void*, const char*)>(Entry::CSDKMessage_SetSenderID)(_handle, senderID);
}

CPtr<IRecipients> CObjectWrap<IEnvelope>::GetRecipients()
{
    return wrap<IRecipients>(entry<void* (*)(void*)>(Entry::CSDKEnvelope_GetRecipients)(_handle));
}

int32_t CObjectWrap<IEnvelope>::SetMailfrom(const char* mailFrom)
{
    // Thrown by the wrapper itself with code 3, before the library is called; its error record is
    // not involved.
    if (mailFrom == nullptr)
        throw CGeneralError(3, "MailFrom cannot be NULL");
    return checked(entry<int32_t (*)(void*, const char*)>(Entry::CSDKEnvelope_SetMailfrom)(_handle, mailFrom));
}

int32_t CObjectWrap<IEnvelope>::SetSenderIP(const char* senderIP)
{
    if (senderIP == nullptr)
        throw CGeneralError(3, "Sender IP cannot be NULL");
    return checked(entry<int32_t (*)(void*, const char*)>(Entry::CSDKEnvelope_SetSenderIP)(_handle, senderIP));
}

ravostring CObjectWrap<IEnvelope>::GetMailfrom()
{
    // The library's string is copied and freed, so the result does not depend on the envelope.
    return take(entry<char* (*)(void*)>(Entry::CSDKEnvelope_GetMailfrom)(_handle));
}

ravostring CObjectWrap<IEnvelope>::GetSenderIP()
{
    return take(entry<char* (*)(void*)>(Entry::CSDKEnvelope_GetSenderIP)(_handle));
}

int32_t CObjectWrap<IRecipients>::Add(const char* recipient)
{
    // Adds to the library's list, so the count grows for other wrappers of it too.
    return checked(entry<int32_t (*)(void*, const char*)>(Entry::CSDKRecipients_Add)(_handle, recipient));
}

int32_t CObjectWrap<IRecipients>::GetCount()
{
    return entry<int32_t (*)(void*)>(Entry::CSDKRecipients_GetCount)(_handle);
}

} // namespace RAVOSDK
