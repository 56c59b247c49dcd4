// The object layer over the real classification library, its stand-ins, and a module whose
// entry points are this file's own functions where the library's behaviour must be chosen.

#include "RAVOSDK/CException.h"
#include "RAVOSDK/CObjectWrap.h"
#include "RAVOSDK/CheckError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>

namespace RAVOSDK {

// Entry points set one by one; the rest stay null and must never be called.
class FakeModule : public CModule {
public:
    // Opens nothing: the table is filled by set instead.
    void Load(const std::string&) override {}
    // Counts in a plain member the tests can read, without the library's atomic functions.
    int64_t AddRef() override { return ++count; }
    // Never deletes, unlike the real module, because the fake is a static object; reaching zero is
    // only recorded in released.
    int64_t Release() override
    {
        const int64_t left = --count;
        if (left == 0)
            ++released;
        return left;
    }
    // Replaces one slot of the table that entry reads. The function must have the exact signature
    // the wrapper casts it to, since the void pointer hides a mismatch from the compiler.
    void set(Entry name, void* function) { _entries[static_cast<size_t>(name)] = function; }

    int64_t count = 0;
    int released = 0;
};

} // namespace RAVOSDK

namespace {

using namespace RAVOSDK;

// The library's error record, as the fake entry points report it.
int32_t errorType = 0;
// Set by a test before it provokes an error; the fake entry points read it at the moment of the
// call.
int32_t errorCode = 0;
char errorText[] = "centre unreachable";
// Counts closed library strings. Tests set it to 0 just before the step they measure.
int stringsClosed = 0;
int urlCatsClosed = 0;

// Returns the new value, not the old one. Plain arithmetic is enough as the tests use one thread.
int64_t increment(int64_t* counter)
{
    return ++*counter;
}
// The new value matters here: a release compares it with 0 to find the last reference.
int64_t decrement(int64_t* counter)
{
    return --*counter;
}

// One module shared by the tests in this file. Entries a test sets stay set for the tests after
// it, so each test sets the ones its result depends on.
FakeModule& fakeModule()
{
    static FakeModule module = [] {
        FakeModule made;
        made.set(Entry::RAVOAtomicIncrement, reinterpret_cast<void*>(&increment));
        made.set(Entry::RAVOAtomicDecrement, reinterpret_cast<void*>(&decrement));
        // The plus turns the captureless lambda into a plain function pointer, which can then be
        // cast to a void pointer.
        made.set(Entry::CSDKException_GetType, reinterpret_cast<void*>(+[]() -> int32_t { return errorType; }));
        made.set(Entry::CSDKException_GetErrorCode, reinterpret_cast<void*>(+[]() -> int32_t { return errorCode; }));
        made.set(Entry::CSDKException_GetErrorDescription, reinterpret_cast<void*>(+[]() -> char* { return errorText; }));
        // The fake's string handle is the text itself, so it is returned unchanged.
        made.set(Entry::csdkstring_getstring, reinterpret_cast<void*>(+[](const char* text) { return text; }));
        // Only counts: the texts are static arrays and must not be freed.
        made.set(Entry::csdkstring_close, reinterpret_cast<void*>(+[](char*) -> int32_t {
                     ++stringsClosed;
                     return 0;
                 }));
        made.set(Entry::CSDKUrlCat_Close, reinterpret_cast<void*>(+[](void*) -> int32_t {
                     ++urlCatsClosed;
                     return 0;
                 }));
        return made;
    }();
    return module;
}

// Loading already throws on a missing name; the loop checks in addition that every slot of the
// table was filled.
TEST(RAVOSDKLoad, TheRealLibraryBindsEveryName)
{
    const CPtr<CModule> module = CModule::create(HX_RAVOSDK_LIBRARY);
    // Stops the test here, since the loop would go through an empty pointer.
    ASSERT_TRUE(module);
    for (size_t i = 0; i < EntryCount; ++i)
        EXPECT_NE(module->entry<void*>(static_cast<Entry>(i)), nullptr) << EntryNames[i];
}

// Symbols are looked up in table order and the first null one throws, so the message names that
// one even if later names are missing too.
TEST(RAVOSDKLoad, ALibraryWithoutOneNameIsRefusedNamingTheFirstMissing)
{
    struct Row {
        std::string path;
        // Only the beginning is compared, because the loader's own reason follows the path.
        std::string message; // its beginning
    };
    for (const Row& row : {Row{HX_RAVOSDK_PARTIAL, "Failed to load symbol - CSDKMain_GetVersion"},
                           Row{"/nonexistent/libravosdk.so", "Failed to load library - /nonexistent/libravosdk.so: "}}) {
        try {
            CModule::create(row.path);
            // Marks the row as failed but lets the loop go on to the next one.
            ADD_FAILURE() << row.path << " loaded";
        } catch (const CGeneralError& e) {
            EXPECT_EQ(e.code(), -1);
            // A reverse search from position 0 can match only there, which makes this a
            // starts-with test.
            EXPECT_EQ(std::string(e.description()).rfind(row.message, 0), 0u) << e.description();
        }
    }
}

// Types 2 to 5 have a class each; 1 and the unknown 7 must both end in the general one.
TEST(RAVOSDKCheckError, EachErrorKindBecomesItsClassWithTheLibrarysCodeAndText)
{
    struct Row {
        int32_t type;
        // A reference, because type_info cannot be copied; the object it names lives as long as
        // the program.
        const std::type_info& expected;
    };
    for (const Row& row : {Row{1, typeid(CGeneralError)}, Row{2, typeid(CLogicError)}, Row{3, typeid(CCommError)},
                           Row{4, typeid(CAuthError)}, Row{5, typeid(CMessageError)}, Row{7, typeid(CGeneralError)}}) {
        errorType = row.type;
        // Differs from the type and from row to row: type 3 gives 103, so a type returned as the
        // code, or a stale code, would show.
        errorCode = 100 + row.type;
        stringsClosed = 0;
        try {
            CheckError(fakeModule(), -1);
            ADD_FAILURE() << "type " << row.type << " threw nothing";
        } catch (const CException& e) {
            // The catch takes the base class, so the thrown object's dynamic type is compared to
            // tell the classes apart.
            EXPECT_EQ(typeid(e), row.expected) << row.type;
            EXPECT_EQ(e.code(), 100 + row.type);
            EXPECT_STREQ(e.description(), "centre unreachable");
        }
        EXPECT_EQ(stringsClosed, 1) << "the library's text is freed once";
    }
    // Only -1 is a failure; the value is taken as 32 bits.
    EXPECT_NO_THROW(CheckError(fakeModule(), -2));
    EXPECT_NO_THROW(CheckError(fakeModule(), 0));
    // As 64 bits this is 4294967295; its low 32 bits are -1, so it throws.
    EXPECT_THROW(CheckError(fakeModule(), 0xFFFFFFFFll), CException);
}

// Two counts are followed here: the wrapper's, which the pointers share, and the module's, which
// the wrapper holds once. This test comes before the others that wrap objects over the shared
// module, so the module's numbers start from zero.
TEST(RAVOSDKWrappers, TheLastReleaseClosesTheObjectOnceAndDropsItsModule)
{
    FakeModule& module = fakeModule();
    urlCatsClosed = 0;
    // Only its address is used, as a handle that is not null; the fake close never reads it.
    int handle = 0;
    {
        CPtr<IUrlCat> first(new CObjectWrap<IUrlCat>(&handle, CPtr<CModule>(&module)));
        EXPECT_EQ(module.count, 1) << "the wrapper holds its module";
        // The copy makes two references to one wrapper. The move hands the second one over without
        // adding a third, and the reset then leaves one, so nothing may be closed yet.
        CPtr<IUrlCat> second = first;
        CPtr<IUrlCat> moved = std::move(second);
        first.reset();
        EXPECT_EQ(urlCatsClosed, 0);
        EXPECT_FALSE(second);
    }
    // The block's end dropped the last reference: the wrapper closed its handle and let go of the
    // module.
    EXPECT_EQ(urlCatsClosed, 1);
    EXPECT_EQ(module.count, 0);
    EXPECT_EQ(module.released, 1);

    // An empty pointer makes no call.
    CPtr<IUrlCat> empty;
    // Assigning over an empty pointer must not release anything either.
    empty = CPtr<IUrlCat>();
    empty.reset();
    EXPECT_EQ(urlCatsClosed, 1);
}

// The main object holds the module: the library's functions stay callable after its creator
// dropped its own reference.
TEST(RAVOSDKWrappers, TheModuleLivesAsLongAsItsLastWrapper)
{
    CPtr<CModule> module = CModule::create(HX_RAVOSDK_LIBRARY);
    CPtr<IMain> main =
        IMain::create(module, "LicenseKey=k;ServerAddress=127.0.0.%d;RozIzuZeroLatencyMode=0;ProxyAccess=0");
    ASSERT_TRUE(main);
    // From here only the main object's wrapper keeps the module, and the version call below goes
    // through it.
    module.reset();
    const ravostring version = main->GetVersion();
    // Checked first, since strlen on a null text would crash.
    ASSERT_FALSE(version.isNull());
    EXPECT_GT(std::strlen(version.c_str()), 0u);
    // The last reference goes here, and the close still needs the module's functions.
    main.reset();
}

// The library returns no handle, so create reads the error record and throws before any wrapper
// exists.
TEST(RAVOSDKWrappers, ARefusedConnectionStringRaisesTheLibrarysError)
{
    const CPtr<CModule> module = CModule::create(HX_RAVOSDK_LIBRARY);
    try {
        // The string has a key but no server address, which the expected text names.
        IMain::create(module, "LicenseKey=k");
        ADD_FAILURE() << "created";
    } catch (const CException& e) {
        EXPECT_STREQ(e.description(), "ServerAddress not specified or invalid");
    }
}

// The message family over the real library: what is written through one wrapper is read back
// through another of the same object, and a wrapper obtained from the message keeps working
// after the main object, the message and the module were dropped.
TEST(RAVOSDKWrappers, AMessagesEnvelopeAndRecipientsRoundTrip)
{
    CPtr<CModule> module = CModule::create(HX_RAVOSDK_LIBRARY);
    CPtr<IMain> main =
        IMain::create(module, "LicenseKey=k;ServerAddress=127.0.0.%d;RozIzuZeroLatencyMode=0;ProxyAccess=0");
    // Dropped early, so everything below depends on the references the wrappers hold.
    module.reset();
    CPtr<IMessage> message = main->CreateMessage();
    ASSERT_TRUE(message);
    message->SetSenderID("sender-1");
    // This wrapper does the writing; a second one, fetched later, does the reading.
    CPtr<IEnvelope> envelope = message->GetEnvelope();
    EXPECT_EQ(envelope->SetMailfrom("from@a.example"), 0);
    EXPECT_EQ(envelope->SetSenderIP("192.0.2.7"), 0);
    // Kept to the end, to show that it outlives the envelope it came from.
    CPtr<IRecipients> recipients = envelope->GetRecipients();
    EXPECT_EQ(recipients->Add("to@b.example"), 0);
    EXPECT_EQ(recipients->Add("to@c.example"), 0);

    // The library classifies no messages: its refusal comes back typed.
    EXPECT_THROW(main->ClassifyMessage(message.get(), 0), CLogicError);

    // A new wrapper asked from the message: the values must come from the library's object, not
    // from anything the first wrapper remembers.
    const CPtr<IEnvelope> again = message->GetEnvelope();
    EXPECT_STREQ(again->GetMailfrom().c_str(), "from@a.example");
    EXPECT_STREQ(again->GetSenderIP().c_str(), "192.0.2.7");
    // The parents go one after another while a wrapper of the envelope and one of the recipients
    // stay.
    envelope.reset();
    main.reset();
    message.reset();
    // Even a new child can still be fetched, and it sees both recipients added through the other
    // wrapper.
    EXPECT_EQ(again->GetRecipients()->GetCount(), 2);
    EXPECT_EQ(recipients->GetCount(), 2);
}

TEST(RAVOSDKWrappers, ANullArgumentIsRefusedBeforeTheLibraryIsCalled)
{
    // No envelope or classification entry point is set: a call into the library would crash
    // the test.
    CObjectWrap<IEnvelope> envelope(nullptr, CPtr<CModule>(&fakeModule()));
    // Made on the stack with a null handle: there is no library object behind it, and no pointer
    // counts it, so it ends with the scope.
    CObjectWrap<IMain> main(nullptr, CPtr<CModule>(&fakeModule()));
    // Each row wraps its call in a function, so methods of different objects can share one loop.
    struct Row {
        std::function<void()> operation;
        const char* message;
    };
    for (const Row& row : {Row{[&] { envelope.SetMailfrom(nullptr); }, "MailFrom cannot be NULL"},
                           Row{[&] { envelope.SetSenderIP(nullptr); }, "Sender IP cannot be NULL"},
                           Row{[&] { main.ClassifyMessage(nullptr, 0); }, "Message cannot be NULL"}}) {
        try {
            row.operation();
            ADD_FAILURE() << row.message << ": nothing thrown";
        } catch (const CGeneralError& e) {
            // The catch alone would also accept a derived class.
            EXPECT_EQ(typeid(e), typeid(CGeneralError));
            // The code is the wrapper's own 3, not the one in the fake error record.
            EXPECT_EQ(e.code(), 3);
            EXPECT_STREQ(e.description(), row.message);
        }
    }
}

// An object operation that gets no handle raises the thread's error by its type.
TEST(RAVOSDKWrappers, ANullHandleRaisesTheLibrarysErrorByType)
{
    FakeModule& module = fakeModule();
    // Returning null is the failure itself; the error record set in the loop decides what is
    // thrown.
    module.set(Entry::CSDKMessage_GetEnvelope, reinterpret_cast<void*>(+[](void*) -> void* { return nullptr; }));
    CObjectWrap<IMessage> message(nullptr, CPtr<CModule>(&module));
    struct Row {
        int32_t type;
        const std::type_info& expected;
    };
    // One type with a class of its own and one that falls to the default.
    for (const Row& row : {Row{3, typeid(CCommError)}, Row{7, typeid(CGeneralError)}}) {
        errorType = row.type;
        // The same code in both rows, so only the type can change the class.
        errorCode = 201;
        try {
            message.GetEnvelope();
            ADD_FAILURE() << "type " << row.type << " threw nothing";
        } catch (const CException& e) {
            EXPECT_EQ(typeid(e), row.expected) << row.type;
            EXPECT_EQ(e.code(), 201);
        }
    }
}

// A name and description pair: both texts copied and freed on success; -1 is no entry, with
// nothing thrown and the caller's texts left alone.
TEST(RAVOSDKWrappers, ACategoryListHandsOutNameAndDescriptionPairs)
{
    // Static, so the captureless lambdas below can name it; it must also stay in place while the
    // library's side hands it out.
    static char name[] = "Adult";
    static char description[] = "Adult content";
    FakeModule& module = fakeModule();
    // Holds a single entry at position 0. For other positions it answers -1 and writes nothing.
    module.set(Entry::CSDKUrlCatList_GetAt,
               reinterpret_cast<void*>(+[](void*, uint32_t position, int32_t* id, char** n, char** d) -> int32_t {
                   if (position != 0)
                       return -1;
                   *id = 77;
                   *n = name;
                   *d = description;
                   return 0;
               }));
    // The same entry, found by its id 77 instead of its position.
    module.set(Entry::CSDKUrlCatList_Get, reinterpret_cast<void*>(+[](void*, uint32_t id, char** n, char** d) -> int32_t {
                   if (id != 77)
                       return -1;
                   *n = name;
                   *d = description;
                   return 0;
               }));
    CObjectWrap<IUrlCatList> list(nullptr, CPtr<CModule>(&module));
    struct Row {
        const char* what;
        // Hides the different arguments of the two lookups behind one signature.
        std::function<bool(ravostring&, ravostring&)> call;
        bool found;
    };
    // Shared by both rows that look up by position.
    int32_t id = 0;
    const Row rows[] = {
        {"GetAt 0", [&](ravostring& n, ravostring& d) { return list.GetAt(0, &id, n, d); }, true},
        {"GetAt 1", [&](ravostring& n, ravostring& d) { return list.GetAt(1, &id, n, d); }, false},
        {"Get 77", [&](ravostring& n, ravostring& d) { return list.Get(77, n, d); }, true},
        {"Get 5", [&](ravostring& n, ravostring& d) { return list.Get(5, n, d); }, false},
    };
    for (const Row& row : rows) {
        // A marker text: it must be replaced on a hit and still be there after a miss.
        ravostring n("kept");
        ravostring d("kept");
        stringsClosed = 0;
        EXPECT_EQ(row.call(n, d), row.found) << row.what;
        EXPECT_STREQ(n.c_str(), row.found ? "Adult" : "kept") << row.what;
        EXPECT_STREQ(d.c_str(), row.found ? "Adult content" : "kept") << row.what;
        // A hit closes two strings, the name and the description; a miss closes none, because none
        // was handed out.
        EXPECT_EQ(stringsClosed, row.found ? 2 : 0) << row.what;
    }
    // Set by the first row and left alone by the miss at position 1.
    EXPECT_EQ(id, 77);
}

// With no centre to reach (nothing listens on port 1) the library's list fails on the
// connection: its error record of type 3 comes back as CCommError with the library's text.
TEST(RAVOSDKWrappers, ACategoryListTheLibraryCannotFetchRaisesItsError)
{
    CPtr<CModule> module = CModule::create(HX_RAVOSDK_LIBRARY);
    CPtr<IMain> main = IMain::create(
        module, "LicenseKey=k;ServerAddress=127.0.0.%d;Port=1;RozIzuZeroLatencyMode=0;ProxyAccess=0");
    try {
        // Creating the main object succeeded without a centre; it is this fetch that needs the
        // connection.
        main->GetRozIzuLocalCustomCatList();
        ADD_FAILURE() << "a list without a centre";
    } catch (const CException& e) {
        EXPECT_EQ(typeid(e), typeid(CCommError)) << e.description();
        // Compares only the start of the library's text.
        EXPECT_EQ(std::string(e.description()).rfind("Connection to center failed", 0), 0u) << e.description();
    }
}

// A result the list hands out is its own object: it is closed once, when its last reference
// goes, and its name is a copy of the library's freed text. An index the list lacks raises the
// library's error.
TEST(RAVOSDKWrappers, AScanResultFromItsListIsClosedOnceWithItsLastReference)
{
    // Static for the captureless lambdas; its address stands for the one result in the list.
    static int resultHandle = 0;
    static int resultsClosed = 0;
    static char detection[] = "Eicar-Test";
    FakeModule& module = fakeModule();
    // Index 0 has a result; any other index gets null, which the wrapper turns into an exception.
    module.set(Entry::CSDKAVScanResultList_GetAt, reinterpret_cast<void*>(+[](void*, uint32_t index) -> void* {
                   return index == 0 ? &resultHandle : nullptr;
               }));
    // Answers only for the expected handle, so a wrapper passing the list's null handle would get
    // no name.
    module.set(Entry::CSDKAVScanResult_GetDetectionName,
               reinterpret_cast<void*>(+[](void* handle) -> char* { return handle == &resultHandle ? detection : nullptr; }));
    module.set(Entry::CSDKAVScanResult_Close, reinterpret_cast<void*>(+[](void* handle) -> int32_t {
                   // Checks inside the close that the result's handle arrives, not the list's.
                   EXPECT_EQ(handle, &resultHandle);
                   ++resultsClosed;
                   return 0;
               }));
    CObjectWrap<IAVScanResultList> list(nullptr, CPtr<CModule>(&module));
    {
        CPtr<IAVScanResult> result = list.GetAt(0);
        // A second reference to the same wrapper, which keeps the result open after the first is
        // reset.
        const CPtr<IAVScanResult> other = result;
        stringsClosed = 0;
        // The returned text is a temporary that lives to the end of this statement, long enough
        // for the comparison.
        EXPECT_STREQ(result->GetDetectionName().c_str(), "Eicar-Test");
        EXPECT_EQ(stringsClosed, 1);
        result.reset();
        EXPECT_EQ(resultsClosed, 0);
    }
    // Counted after the block, when the second reference is gone too.
    EXPECT_EQ(resultsClosed, 1);

    // Index 3 gives a null handle, and type 5 selects the class expected on the next line.
    errorType = 5;
    EXPECT_THROW(list.GetAt(3), CMessageError);
}

// Each pass-through answers what its own library function answers: every function of the
// table returns a number of its own (1000 + its place in the binding order).
template <Entry Name>
int32_t ownAnswer(void*)
{
    // The template makes one function per name: the entry at place 12 answers 1012, so each answer
    // tells which function was called.
    return 1000 + static_cast<int32_t>(Name);
}

// The fold over the comma operator calls set once for each name in the list.
template <Entry... Names>
void answerEach(FakeModule& module)
{
    (module.set(Names, reinterpret_cast<void*>(&ownAnswer<Names>)), ...);
}

// A getter bound to the wrong entry would return that entry's number, so two swapped names fail in
// both rows.
TEST(RAVOSDKWrappers, EachNumberComesFromItsOwnFunction)
{
    FakeModule& module = fakeModule();
    // A name used in the rows below must be listed here too, or its slot would not hold a numbered
    // function.
    answerEach<Entry::CSDKClass_GetClass, Entry::CSDKClass_GetMaliciousCategory, Entry::CSDKClass_GetClassCustom,
               Entry::CSDKClass_GetScore, Entry::CSDKClass_GetScoreCustom, Entry::CSDKClass_GetLevel,
               Entry::CSDKClass_GetTtd, Entry::CSDKClass_GetVirusThreatLevel, Entry::CSDKClass_GetFlags,
               Entry::CSDKSenderID_GetTotalSpam, Entry::CSDKSenderID_GetTotalMessages,
               Entry::CSDKSenderID_GetTotalSuspected, Entry::CSDKSenderID_GetTotalBulk,
               Entry::CSDKSenderID_GetTotalConfirmed, Entry::CSDKSenderID_GetTotalVirus,
               Entry::CSDKSenderID_GetTotalRecipients, Entry::CSDKSenderID_GetThreshold,
               Entry::CSDKAVScanResult_GetResult, Entry::CSDKAVScanResult_GetDetectionAccuracy,
               Entry::CSDKAVScanResult_GetDetectionType>(module);
    CObjectWrap<IClass> verdict(nullptr, CPtr<CModule>(&module));
    CObjectWrap<ISenderID> sender(nullptr, CPtr<CModule>(&module));
    CObjectWrap<IAVScanResult> scan(nullptr, CPtr<CModule>(&module));
    struct Row {
        // Gives both the expected number and the name printed on failure.
        Entry name;
        std::function<int32_t()> call;
    };
    // Pairs each entry with the getter that must reach it; a new getter needs a row here and its
    // name in the list above.
    const Row rows[] = {
        {Entry::CSDKClass_GetClass, [&] { return verdict.GetClass(); }},
        {Entry::CSDKClass_GetMaliciousCategory, [&] { return verdict.GetMaliciousCategory(); }},
        {Entry::CSDKClass_GetClassCustom, [&] { return verdict.GetClassCustom(); }},
        {Entry::CSDKClass_GetScore, [&] { return verdict.GetScore(); }},
        {Entry::CSDKClass_GetScoreCustom, [&] { return verdict.GetScoreCustom(); }},
        {Entry::CSDKClass_GetLevel, [&] { return verdict.GetLevel(); }},
        {Entry::CSDKClass_GetTtd, [&] { return verdict.GetTtd(); }},
        {Entry::CSDKClass_GetVirusThreatLevel, [&] { return verdict.GetVirusThreatLevel(); }},
        {Entry::CSDKClass_GetFlags, [&] { return verdict.GetFlags(); }},
        {Entry::CSDKSenderID_GetTotalSpam, [&] { return sender.GetTotalSpam(); }},
        {Entry::CSDKSenderID_GetTotalMessages, [&] { return sender.GetTotalMessages(); }},
        {Entry::CSDKSenderID_GetTotalSuspected, [&] { return sender.GetTotalSuspected(); }},
        {Entry::CSDKSenderID_GetTotalBulk, [&] { return sender.GetTotalBulk(); }},
        {Entry::CSDKSenderID_GetTotalConfirmed, [&] { return sender.GetTotalConfirmed(); }},
        {Entry::CSDKSenderID_GetTotalVirus, [&] { return sender.GetTotalVirus(); }},
        {Entry::CSDKSenderID_GetTotalRecipients, [&] { return sender.GetTotalRecipients(); }},
        {Entry::CSDKSenderID_GetThreshold, [&] { return sender.GetThreshold(); }},
        {Entry::CSDKAVScanResult_GetResult, [&] { return scan.GetResult(); }},
        {Entry::CSDKAVScanResult_GetDetectionAccuracy, [&] { return scan.GetDetectionAccuracy(); }},
        {Entry::CSDKAVScanResult_GetDetectionType, [&] { return scan.GetDetectionType(); }},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.call(), 1000 + static_cast<int32_t>(row.name)) << EntryNames[static_cast<size_t>(row.name)];
}

// A sender handed out by a classification keeps it as its own object; -1 from a pass-through
// is returned as it is, never raised.
TEST(RAVOSDKWrappers, AClassificationsSenderIsItsOwnObject)
{
    static int senderHandle = 0;
    static int sendersClosed = 0;
    FakeModule& module = fakeModule();
    // Ignores the classification's handle and always hands out the same sender.
    module.set(Entry::CSDKClass_GetSenderID, reinterpret_cast<void*>(+[](void*) -> void* { return &senderHandle; }));
    module.set(Entry::CSDKSenderID_Close, reinterpret_cast<void*>(+[](void* handle) -> int32_t {
                   EXPECT_EQ(handle, &senderHandle);
                   ++sendersClosed;
                   return 0;
               }));
    // The value that elsewhere marks a failure, here as a plain 64-bit answer.
    module.set(Entry::CSDKSenderID_GetTimer, reinterpret_cast<void*>(+[](void*) -> int64_t { return -1; }));
    CObjectWrap<IClass> verdict(nullptr, CPtr<CModule>(&module));
    {
        // The block ends this only reference, so the close can be counted after it.
        const CPtr<ISenderID> sender = verdict.GetSenderID();
        EXPECT_EQ(sender->GetTimer(), -1);
    }
    EXPECT_EQ(sendersClosed, 1);
}

// A context is wrapped as the library returns it, without the null check of the other objects.
TEST(RAVOSDKWrappers, AnAsyncContextIsWrappedEvenWhenNull)
{
    static int contextsClosed = 0;
    FakeModule& module = fakeModule();
    module.set(Entry::CSDKAsyncContext_CreateAsyncContext, reinterpret_cast<void*>(+[]() -> void* { return nullptr; }));
    // Must not run for the null context; the count below would show it.
    module.set(Entry::CSDKAsyncContext_Close, reinterpret_cast<void*>(+[](void*) -> int32_t {
                   ++contextsClosed;
                   return 0;
               }));
    CObjectWrap<IMain> main(nullptr, CPtr<CModule>(&module));
    // If the null context were checked, this would surface as an exception below.
    errorType = 3;
    // Declared outside the macro so that it can be tested and reset afterwards.
    CPtr<IAsyncContext> context;
    EXPECT_NO_THROW(context = main.CreateAsyncContext());
    // The pointer holds a wrapper, though the handle inside the wrapper is null.
    EXPECT_TRUE(context);
    context.reset();
    EXPECT_EQ(contextsClosed, 0) << "no library object, nothing to close";

    // Over the real library a context is made and closed with its last reference.
    CPtr<CModule> real = CModule::create(HX_RAVOSDK_LIBRARY);
    CPtr<IMain> realMain =
        IMain::create(real, "LicenseKey=k;ServerAddress=127.0.0.%d;RozIzuZeroLatencyMode=0;ProxyAccess=0");
    CPtr<IAsyncContext> made = realMain->CreateAsyncContext();
    ASSERT_TRUE(made);
    // The handle is read through the wrapper's own class, to tell a real context from a wrapped
    // null.
    EXPECT_NE(static_cast<CObjectWrap<IAsyncContext>*>(made.get())->handle(), nullptr);
}

} // namespace
