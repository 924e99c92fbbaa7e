/*
 * Checks the signatures in an image's certificate table with OpenSSL and turns the findings into
 * text lines. checkSignatures walks the table, parses the PKCS#7 entries and hands them to
 * readSignature, which fills one SignatureFacts per signature and calls itself for nested ones.
 * After that the file is hashed in a single pass for the digest algorithms found, and the results
 * are stored beside the digests the signatures carry. signatureLines formats the finished report
 * and computes no digests or signatures itself. Checks report failure as a text reason, and an
 * empty reason means the check passed; OpenSSL's error queue is cleared along the way so that one
 * failure's reason does not show up under another.
 */
#include "signature/SignatureCheck.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <span>
#include <unordered_set>

#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

// These are compared as text with what objText returns, which is the dotted form even for objects
// OpenSSL has a name for.
constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kNestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* kRfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";
// Our choice: signatures nested deeper than this are named but not read, so
// that a hostile table cannot recurse without end.
constexpr int kMaxNesting = 4;

using Bytes = std::span<const std::uint8_t>;

// The free function is a template argument, so the deleter has no state and the owning pointers
// need no function pointer at run time. unique_ptr does not call it for null.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Freer<PKCS7, PKCS7_free>>;
using SignerInfoPtr = std::unique_ptr<PKCS7_SIGNER_INFO, Freer<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>>;
using TstInfoPtr = std::unique_ptr<TS_TST_INFO, Freer<TS_TST_INFO, TS_TST_INFO_free>>;
using SigPtr = std::unique_ptr<X509_SIG, Freer<X509_SIG, X509_SIG_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX, X509_STORE_CTX_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Freer<CMS_ContentInfo, CMS_ContentInfo_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
// Drops one reference on each certificate and frees the stack itself. That fits a stack the caller
// owns, as CMS_get1_certs returns; the stack inside a PKCS7 belongs to the PKCS7 and must not be
// wrapped this way.
void freeX509Stack(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
using X509StackPtr = std::unique_ptr<STACK_OF(X509), Freer<STACK_OF(X509), freeX509Stack>>;

// OPENSSL_free is a macro and cannot be a template argument, hence these two functions.
void freeOpenSslString(char* p) { OPENSSL_free(p); }
void freeOpenSslBytes(unsigned char* p) { OPENSSL_free(p); }
using OsslString = std::unique_ptr<char, Freer<char, freeOpenSslString>>;
using OsslBytes = std::unique_ptr<unsigned char, Freer<unsigned char, freeOpenSslBytes>>;

// OpenSSL's reason for the last failure on this thread, and the queue cleared.
std::string openSslReason()
{
    // Peeking leaves the entry in the queue, so the clear that follows is what removes it together
    // with any older ones. The code has to be fetched first.
    const unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    if (!e)
        return {};
    const char* r = ERR_reason_error_string(e);
    return r ? r : ("OpenSSL error " + formatHex(e, 8));
}

std::string objText(const ASN1_OBJECT* obj)
{
    if (!obj)
        return "?";
    char buf[128];
    // The last argument asks for the dotted number instead of a name. The result is the length the
    // full text needs, which may exceed the buffer: a 200-character OID returns 200, and the min
    // below keeps the 127 characters that were written.
    const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1))) : "?";
}

// Text from a certificate, on one line: control characters would break the
// one-fact-a-line listing. Our choice: each becomes '?'.
std::string oneLine(std::string s)
{
    for (char& c : s) {
        // Without the cast, a UTF-8 byte such as 0xE4 would be negative where char is signed,
        // would count as below 0x20 and be replaced. Bytes from 0x80 up must pass so that
        // multi-byte characters stay whole.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = '?';
    }
    return s;
}

// "/CN=…/O=…" in the name's own order, each value in UTF-8.
std::string nameText(const X509_NAME* name)
{
    if (!name)
        return "（无）";
    std::string out;
    const int n = X509_NAME_entry_count(name);
    for (int i = 0; i < n; ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
        const int nid = OBJ_obj2nid(obj);
        out += '/';
        // Types OpenSSL knows appear by short name, such as CN; others appear as their dotted OID.
        out += nid != NID_undef ? OBJ_nid2sn(nid) : objText(obj);
        out += '=';
        unsigned char* utf8 = nullptr;
        // Allocates the UTF-8 copy, or returns a negative length when the value cannot be
        // converted; the name then shows '?' for that value and goes on. The text is appended by
        // length, so a NUL inside a value does not cut it short and is turned into '?' by oneLine.
        const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(e));
        if (len >= 0) {
            OsslBytes hold(utf8);
            out.append(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(len));
        } else {
            ERR_clear_error();
            out += '?';
        }
    }
    return oneLine(out);
}

std::string serialText(const ASN1_INTEGER* serial)
{
    // Goes through a BIGNUM because serials can be longer than any built-in integer. A missing or
    // unreadable serial gives "?".
    BnPtr bn(serial ? ASN1_INTEGER_to_BN(serial, nullptr) : nullptr);
    if (!bn) {
        ERR_clear_error();
        return "?";
    }
    OsslString hex(BN_bn2hex(bn.get()));
    return hex ? std::string(hex.get()) : "?";
}

std::optional<std::int64_t> unixTimeOf(const ASN1_TIME* t)
{
    std::tm tm{};
    // The null test has to come first: given a null time, ASN1_TIME_to_tm fills in the current
    // time, and a missing date would read as now.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    // The broken-down time is in UTC, so timegm is needed; mktime would shift it by the local time
    // zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

std::string timeText(const ASN1_TIME* t)
{
    std::tm tm{};
    // Same null rule as in unixTimeOf. Failure gives a readable placeholder, so the result is not
    // empty.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) {
        ERR_clear_error();
        return "（无法解析的时间）";
    }
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

CertificateFacts certificateFacts(X509* cert)
{
    // The getters return pointers that belong to cert. All of them are turned into strings here,
    // so the facts stay usable after the certificate is freed. cert must not be null.
    CertificateFacts f;
    f.subject = nameText(X509_get_subject_name(cert));
    f.issuer = nameText(X509_get_issuer_name(cert));
    f.serial = serialText(X509_get0_serialNumber(cert));
    f.notBefore = timeText(X509_get0_notBefore(cert));
    f.notAfter = timeText(X509_get0_notAfter(cert));
    return f;
}

// The contents of the DER element that starts `der`: its tag and length left out.
std::optional<Bytes> derContents(Bytes der)
{
    const unsigned char* p = der.data();
    long len = 0;
    int tag = 0;
    int cls = 0;
    // Moves p past the tag and length, so p minus the start is the header's size. For 30 03 02 01
    // 05 the header is 2 bytes, len is 3 and the result is 02 01 05. A length running past the
    // buffer is reported as an error, which keeps the subspan in range.
    const int r = ASN1_get_object(&p, &len, &tag, &cls, static_cast<long>(der.size()));
    // 0x80: an error; 0x21: indefinite length, which DER does not allow.
    if ((r & 0x80) || r == 0x21) {
        ERR_clear_error();
        return std::nullopt;
    }
    const auto header = static_cast<std::size_t>(p - der.data());
    return der.subspan(header, static_cast<std::size_t>(len));
}

// The bytes a SignedData's messageDigest covers: a SEQUENCE's contents (as
// SpcIndirectDataContent is digested), an OCTET STRING's data (a TSTInfo).
std::optional<Bytes> signedContent(PKCS7* p7)
{
    PKCS7* inner = p7->d.sign->contents;
    if (!inner || PKCS7_type_is_data(inner) || PKCS7_type_is_signed(inner))
        return std::nullopt;
    // d is a union, and `other` is the member in use for content types OpenSSL does not model
    // itself. readSignature calls this after checking that the type is SpcIndirectDataContent,
    // which is such a type.
    const ASN1_TYPE* other = inner->d.other;
    if (!other)
        return std::nullopt;
    if (other->type == V_ASN1_SEQUENCE && other->value.sequence) {
        // For a SEQUENCE OpenSSL keeps the whole encoding including tag and length, so the header
        // has to be taken off; for an OCTET STRING it keeps the data alone. Either way the result
        // points into p7 and is valid no longer than p7 is.
        const ASN1_STRING* s = other->value.sequence;
        return derContents(Bytes(s->data, static_cast<std::size_t>(s->length)));
    }
    if (other->type == V_ASN1_OCTET_STRING && other->value.octet_string) {
        const ASN1_STRING* s = other->value.octet_string;
        return Bytes(s->data, static_cast<std::size_t>(s->length));
    }
    return std::nullopt;
}

std::vector<std::uint8_t> digestOf(const EVP_MD* md, Bytes data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) {
        ERR_clear_error();
        return {};
    }
    return {out, out + len};
}

bool sameBytes(const std::vector<std::uint8_t>& a, const ASN1_OCTET_STRING* b)
{
    // Lengths are compared first so that memcmp stays inside both buffers, and the empty case
    // skips it because data() may then be null.
    return b && a.size() == static_cast<std::size_t>(b->length) &&
           (a.empty() || std::memcmp(a.data(), b->data, a.size()) == 0);
}

// The signer's certificate among those the SignedData carries.
X509* signerCertificate(PKCS7* p7, PKCS7_SIGNER_INFO* si)
{
    // The result is borrowed from p7 and must not be freed. It is null when the signer's
    // certificate is not carried or the SignerInfo names no issuer and serial; callers treat that
    // as a finding, not an error.
    STACK_OF(X509)* certs = p7->d.sign->cert;
    if (!certs || !si->issuer_and_serial)
        return nullptr;
    return X509_find_by_issuer_and_serial(certs, si->issuer_and_serial->issuer, si->issuer_and_serial->serial);
}

// Empty when the SignerInfo's signature and messageDigest hold over content;
// otherwise why not.
std::string verifySignerInfo(PKCS7_SIGNER_INFO* si, X509* cert, Bytes content)
{
    if (!cert)
        return "签名中没有签名者的证书";
    // The digest named by the SignerInfo serves twice: for the messageDigest comparison and for
    // the signature itself.
    const EVP_MD* md = si->digest_alg ? EVP_get_digestbyobj(si->digest_alg->algorithm) : nullptr;
    if (!md)
        return "不支持的摘要算法 " + (si->digest_alg ? objText(si->digest_alg->algorithm) : std::string("?"));
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (!key) {
        ERR_clear_error();
        return "无法读取签名者证书的公钥";
    }
    if (!si->enc_digest)
        return "没有签名值";
    const unsigned char* toVerify = content.data();
    std::size_t toVerifyLen = content.size();
    OsslBytes attrs;
    // With signed attributes the proof has two links: messageDigest ties the content to the
    // attributes, and the signature covers the attributes. Skipping the comparison would leave a
    // signature that holds but says nothing about content. Without attributes the signature covers
    // content directly. The count is -1 for a missing stack, so one test handles both missing and
    // empty.
    if (sk_X509_ATTRIBUTE_num(si->auth_attr) > 0) {
        const ASN1_OCTET_STRING* messageDigest = PKCS7_digest_from_attributes(si->auth_attr);
        if (!messageDigest)
            return "已签名属性中没有 messageDigest";
        if (!sameBytes(digestOf(md, content), messageDigest))
            return "messageDigest 属性与签名内容的摘要不符";
        // The signature covers the attributes encoded as a SET, not as the [0] they are stored in.
        unsigned char* der = nullptr;
        const int len = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(si->auth_attr), &der,
                                      ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
        if (len <= 0) {
            ERR_clear_error();
            return "无法编码已签名属性";
        }
        // attrs is declared outside this block because toVerify points into its buffer until
        // EVP_DigestVerify has run.
        attrs.reset(der);
        toVerify = der;
        toVerifyLen = static_cast<std::size_t>(len);
    }
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) != 1) {
        const std::string why = openSslReason();
        return "无法用签名者公钥验证" + (why.empty() ? std::string() : "（" + why + "）");
    }
    // Hashes toVerify itself, so it must be given the encoded bytes and not a digest of them. It
    // returns 1 for a match, 0 for a mismatch and possibly a negative value for other failures,
    // hence the comparison with 1.
    const int ok = EVP_DigestVerify(ctx.get(), si->enc_digest->data, static_cast<std::size_t>(si->enc_digest->length),
                                    toVerify, toVerifyLen);
    if (ok != 1) {
        const std::string why = openSslReason();
        return "签名值与签名者公钥不符" + (why.empty() ? std::string() : "（" + why + "）");
    }
    return {};
}

// The values of the unsigned attribute `oid`, each an ASN1_TYPE.
std::vector<const ASN1_TYPE*> unsignedValues(PKCS7_SIGNER_INFO* si, const char* oid)
{
    std::vector<const ASN1_TYPE*> out;
    // A missing stack counts as -1, so the loop is skipped and the result is empty.
    const int n = sk_X509_ATTRIBUTE_num(si->unauth_attr);
    for (int i = 0; i < n; ++i) {
        X509_ATTRIBUTE* a = sk_X509_ATTRIBUTE_value(si->unauth_attr, i);
        if (objText(X509_ATTRIBUTE_get0_object(a)) != oid)
            continue;
        const int values = X509_ATTRIBUTE_count(a);
        // One attribute may hold several values, and the same OID may occur in several attributes;
        // all are gathered in stored order. Nested signatures depend on this. The pointers belong
        // to si.
        for (int v = 0; v < values; ++v) {
            if (const ASN1_TYPE* t = X509_ATTRIBUTE_get0_type(a, v))
                out.push_back(t);
        }
    }
    return out;
}

std::optional<Bytes> sequenceBytes(const ASN1_TYPE* t)
{
    // The bytes returned include the SEQUENCE's own tag and length, as the d2i parsers expect, and
    // they belong to the ASN1_TYPE.
    if (!t || t->type != V_ASN1_SEQUENCE || !t->value.sequence)
        return std::nullopt;
    return Bytes(t->value.sequence->data, static_cast<std::size_t>(t->value.sequence->length));
}

// A whole DER SignedData; nothing (with the reason in `why`) when it does not parse.
Pkcs7Ptr parseSignedData(Bytes der, std::string& why, std::size_t* trailing = nullptr)
{
    const unsigned char* p = der.data();
    // d2i_PKCS7 moves p behind the bytes it consumed. If 995 of 1000 bytes are the DER, p ends at
    // 995 and trailing becomes 5.
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
    if (!p7) {
        const std::string r = openSslReason();
        why = "DER 无法解析为 PKCS#7" + (r.empty() ? std::string() : "（" + r + "）");
        return nullptr;
    }
    if (trailing)
        *trailing = der.size() - static_cast<std::size_t>(p - der.data());
    // d.sign is valid for the signed type alone. Later code reads p7->d.sign without testing it
    // and relies on this check.
    if (!PKCS7_type_is_signed(p7.get()) || !p7->d.sign) {
        why = "PKCS#7 的类型是 " + objText(p7->type) + "，不是 SignedData";
        return nullptr;
    }
    return p7;
}

// The system's certificate store, loaded once for all checks.
X509_STORE* systemStore()
{
    // The initialiser runs once even with several threads, and the store lives until the process
    // ends. A failure is remembered as null and not retried; chainProblem reports it.
    static X509_STORE* store = [] {
        X509_STORE* s = X509_STORE_new();
        if (s && X509_STORE_set_default_paths(s) != 1) {
            X509_STORE_free(s);
            s = nullptr;
        }
        ERR_clear_error();
        return s;
    }();
    return store;
}

// Empty when cert's chain, completed from `untrusted`, reaches the system
// store at `at` (now when unset); otherwise why not.
std::string chainProblem(X509* cert, STACK_OF(X509)* untrusted, std::optional<std::int64_t> at)
{
    X509_STORE* store = systemStore();
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    // Certificates from `untrusted` can fill gaps in the chain but do not become trust anchors;
    // those come from the store.
    if (!store || !ctx || X509_STORE_CTX_init(ctx.get(), store, cert, untrusted) != 1) {
        ERR_clear_error();
        return "无法读取系统证书库";
    }
    // The time has to be set before X509_verify_cert runs. The parameters belong to this context,
    // so the shared store and later checks keep using the current time.
    if (at)
        X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx.get()), static_cast<time_t>(*at));
    const bool ok = X509_verify_cert(ctx.get()) == 1;
    // The reason comes from the context, not from the error queue, and is copied before the
    // context is freed.
    std::string why = ok ? std::string() : X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
    ERR_clear_error();
    return why;
}

// Whether the time-stamp signer's chain is trusted at the time it states: a
// token whose own signature holds may still be self-made, and must not move
// the trust check back in time.
void checkTimestampSigner(TimestampFacts& ts, X509* cert, STACK_OF(X509)* untrusted)
{
    // A time stamp that failed, or one without a readable time, gets no chain check and no trust
    // reason; `reason` already explains a failed one.
    if (!ts.valid || !ts.unixTime)
        return;
    if (!cert) {
        ts.signerTrustReason = "时间戳中没有签名者的证书";
        return;
    }
    ts.signerTrustReason = chainProblem(cert, untrusted, ts.unixTime);
    ts.signerTrusted = ts.signerTrustReason.empty();
}

void checkTrust(SignatureFacts& f, X509* signer, STACK_OF(X509)* carried)
{
    // Our choice: the chain is checked at the time stamp's time only when the
    // time stamp verifies and its signer is trusted; otherwise now.
    const bool atTimestamp = f.timestamp.valid && f.timestamp.unixTime && f.timestamp.signerTrusted;
    // Needs f.timestamp to be complete, so the time stamp must be read before this is called. A
    // certificate that expired last year can still pass when a trusted stamp places the signature
    // two years back.
    f.trustReason = chainProblem(signer, carried, atTimestamp ? f.timestamp.unixTime : std::nullopt);
    f.trusted = f.trustReason.empty();
    // trustTime is left alone when the check used the current time; addSignature reads an empty
    // value that way.
    if (atTimestamp)
        f.trustTime = f.timestamp.time;
}

// The carried certificates, the chain from the signer up first, then the rest in their order.
std::vector<CertificateFacts> chainOrder(X509* signer, STACK_OF(X509)* carried)
{
    // Our choice: the walk up from the signer stops after 100 steps, so that
    // a table of many certificates costs no more than their number times 100.
    constexpr int kMaxChainSteps = 100;
    // With carried = root, leaf, stamp, intermediate and leaf as the signer, the walk gives leaf,
    // intermediate, root, and the second loop adds stamp.
    std::vector<X509*> order;
    std::unordered_set<const X509*> listed;
    const int n = sk_X509_num(carried);
    X509* at = signer;
    // insert reports false for a certificate already listed, which ends the walk if it ever comes
    // back to one. A null signer skips the walk, and the carried certificates keep their order.
    for (int step = 0; at && step < kMaxChainSteps && listed.insert(at).second; ++step) {
        order.push_back(at);
        X509* up = nullptr;
        for (int i = 0; i < n && !up; ++i) {
            X509* c = sk_X509_value(carried, i);
            // This compares names and key identifiers without verifying a signature, so the order
            // is for display. Whether the chain holds is decided by chainProblem.
            if (c != at && !listed.contains(c) && X509_check_issued(c, at) == X509_V_OK)
                up = c;
        }
        at = up;
    }
    for (int i = 0; i < n; ++i) {
        // The set holds pointers. The signer comes from this same stack, so it is not listed a
        // second time.
        if (X509* c = sk_X509_value(carried, i); listed.insert(c).second)
            order.push_back(c);
    }
    ERR_clear_error();
    std::vector<CertificateFacts> out;
    out.reserve(order.size());
    for (X509* c : order)
        out.push_back(certificateFacts(c));
    return out;
}

// The PKCS#9 countersignature: a SignerInfo over the outer signature value,
// its signer among the outer SignedData's certificates.
void readCountersignature(TimestampFacts& ts, PKCS7* p7, PKCS7_SIGNER_INFO* si, const ASN1_TYPE* value)
{
    ts.kind = TimestampFacts::Kind::Countersignature;
    const auto der = sequenceBytes(value);
    const unsigned char* p = der ? der->data() : nullptr;
    SignerInfoPtr csi(der ? d2i_PKCS7_SIGNER_INFO(nullptr, &p, static_cast<long>(der->size())) : nullptr);
    if (!csi) {
        ERR_clear_error();
        ts.reason = "副署签名无法解析";
        return;
    }
    // signingTime is a signed attribute, so the check below covers it. Both time types are the
    // same ASN.1 string structure, which records its own type, so reading value.utctime serves for
    // either.
    if (const ASN1_TYPE* t = PKCS7_get_signed_attribute(csi.get(), NID_pkcs9_signingTime);
        t && (t->type == V_ASN1_UTCTIME || t->type == V_ASN1_GENERALIZEDTIME)) {
        ts.time = timeText(t->value.utctime);
        ts.unixTime = unixTimeOf(t->value.utctime);
    } else {
        // unixTime stays unset here. Even if the countersignature holds, checkTimestampSigner then
        // returns early and checkTrust uses the current time.
        ts.time = "（副署签名中没有 signingTime）";
    }
    X509* cert = signerCertificate(p7, csi.get());
    if (cert)
        ts.signer = certificateFacts(cert);
    // What a countersignature signs is the outer signature value, so those bytes are passed as the
    // content. A countersignature taken from another signature fails on messageDigest. The caller
    // has checked that enc_digest is present.
    const Bytes signature(si->enc_digest->data, static_cast<std::size_t>(si->enc_digest->length));
    ts.reason = verifySignerInfo(csi.get(), cert, signature);
    ts.valid = ts.reason.empty();
    checkTimestampSigner(ts, cert, p7->d.sign->cert);
}

// The RFC 3161 token: a SignedData over a TSTInfo whose message imprint is
// the digest of the outer signature value. Read as CMS: time-stamp
// authorities name their signer by key identifier, which PKCS#7 cannot hold.
void readRfc3161(TimestampFacts& ts, PKCS7_SIGNER_INFO* si, const ASN1_TYPE* value)
{
    ts.kind = TimestampFacts::Kind::Rfc3161;
    const auto der = sequenceBytes(value);
    if (!der) {
        ts.reason = "时间戳令牌不是 DER SEQUENCE";
        return;
    }
    const unsigned char* p = der->data();
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der->size())));
    if (!cms) {
        const std::string r = openSslReason();
        ts.reason = "时间戳令牌无法解析" + (r.empty() ? std::string() : "（" + r + "）");
        return;
    }
    // The outer type must be SignedData before the inner content type is asked for, and the inner
    // one must be TSTInfo. CMS_get0_content returns the address of a pointer inside cms; that
    // pointer may itself be null when the token carries no content.
    ASN1_OCTET_STRING** content = OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed &&
                                          OBJ_obj2nid(CMS_get0_eContentType(cms.get())) == NID_id_smime_ct_TSTInfo
                                      ? CMS_get0_content(cms.get())
                                      : nullptr;
    const unsigned char* t = content && *content ? (*content)->data : nullptr;
    TstInfoPtr tst(t ? d2i_TS_TST_INFO(nullptr, &t, (*content)->length) : nullptr);
    if (!tst) {
        ERR_clear_error();
        ts.reason = "时间戳令牌中没有可读的 TSTInfo";
        return;
    }
    ts.time = timeText(TS_TST_INFO_get_time(tst.get()));
    ts.unixTime = unixTimeOf(TS_TST_INFO_get_time(tst.get()));
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    CMS_SignerInfo* tsi = sk_CMS_SignerInfo_num(infos) > 0 ? sk_CMS_SignerInfo_value(infos, 0) : nullptr;
    if (!tsi) {
        ts.reason = "时间戳令牌中没有 SignerInfo";
        return;
    }
    // signerCert below is borrowed from this stack, so certs has to live until
    // checkTimestampSigner has returned. A token without certificates gives a null stack, whose
    // count of -1 skips the loop.
    const X509StackPtr certs(CMS_get1_certs(cms.get()));
    X509* signerCert = nullptr;
    for (int i = 0; i < sk_X509_num(certs.get()) && !signerCert; ++i) {
        // Returns 0 on a match, whether the signer is named by issuer and serial or by key
        // identifier.
        if (CMS_SignerInfo_cert_cmp(tsi, sk_X509_value(certs.get(), i)) == 0)
            signerCert = sk_X509_value(certs.get(), i);
    }
    if (signerCert)
        ts.signer = certificateFacts(signerCert);
    // The token's own signature and its messageDigest; its signer's chain is checked below.
    if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
        const std::string r = openSslReason();
        ts.reason = "时间戳令牌的签名不成立" + (r.empty() ? std::string() : "（" + r + "）");
    } else {
        // A token that verifies proves that some digest existed at a given time. Comparing the
        // imprint with the digest of this signature value is what ties it to this signature.
        TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(tst.get());
        const X509_ALGOR* alg = imprint ? TS_MSG_IMPRINT_get_algo(imprint) : nullptr;
        const EVP_MD* md = alg ? EVP_get_digestbyobj(alg->algorithm) : nullptr;
        const Bytes signature(si->enc_digest->data, static_cast<std::size_t>(si->enc_digest->length));
        if (!md)
            ts.reason = "时间戳的消息印记用了不支持的摘要算法";
        else if (!sameBytes(digestOf(md, signature), TS_MSG_IMPRINT_get_msg(imprint)))
            ts.reason = "时间戳的消息印记与签名值不符";
    }
    ERR_clear_error();
    // valid follows from no branch having set a reason, so it must be assigned before
    // checkTimestampSigner, which does nothing for an invalid stamp.
    ts.valid = ts.reason.empty();
    checkTimestampSigner(ts, signerCert, certs.get());
}

std::string digestName(const ASN1_OBJECT* alg)
{
    // The result is both the name given to digestRanges and the key by which checkSignatures finds
    // the digest again, so equal algorithms must give equal text. A null algorithm ends in the
    // default case and gives "?".
    switch (OBJ_obj2nid(alg)) {
    case NID_sha1:
        return "SHA1";
    case NID_sha256:
        return "SHA256";
    case NID_sha384:
        return "SHA384";
    case NID_sha512:
        return "SHA512";
    case NID_md5:
        return "MD5";
    default:
        return objText(alg);
    }
}

// Reads one SignedData and, behind it, the signatures nested in it.
void readSignature(PKCS7* p7, const std::string& label, bool nested, int depth, std::vector<SignatureFacts>& out)
{
    // The element is added before anything is read, so a signature that fails early still appears,
    // and a parent precedes the signatures nested in it.
    out.emplace_back();
    const std::size_t at = out.size() - 1;
    // The recursion below appends to out, which may move its elements. Looking the element up by
    // index on each use avoids a dangling reference; do not keep a SignatureFacts& across
    // readSignature.
    auto facts = [&]() -> SignatureFacts& { return out[at]; };
    facts().label = label;
    facts().nested = nested;

    PKCS7* inner = p7->d.sign->contents;
    const std::string contentType = inner ? objText(inner->type) : "（无）";
    if (contentType != kSpcIndirectDataOid) {
        facts().problems.push_back("签名内容的类型是 " + contentType + "，不是 SpcIndirectDataContent");
        return;
    }
    const auto content = signedContent(p7);
    // SpcIndirectDataContent: SEQUENCE { data SpcAttributeTypeAndOptionalValue, messageDigest DigestInfo }.
    std::optional<Bytes> digestInfo;
    if (content) {
        const unsigned char* p = content->data();
        long len = 0;
        int tag = 0;
        int cls = 0;
        const int r = ASN1_get_object(&p, &len, &tag, &cls, static_cast<long>(content->size()));
        if (!(r & 0x80) && r != 0x21) {
            // Header plus contents of the first element is the distance to the DigestInfo. If that
            // element starts 30 17, skip is 2 + 23 = 25.
            const auto skip = static_cast<std::size_t>(p - content->data()) + static_cast<std::size_t>(len);
            digestInfo = content->subspan(skip);
        }
        ERR_clear_error();
    }
    const unsigned char* p = digestInfo ? digestInfo->data() : nullptr;
    // X509_SIG has the same layout as DigestInfo: an algorithm identifier followed by an OCTET
    // STRING.
    SigPtr sig(digestInfo ? d2i_X509_SIG(nullptr, &p, static_cast<long>(digestInfo->size())) : nullptr);
    if (!sig) {
        ERR_clear_error();
        facts().problems.push_back("SpcIndirectDataContent 无法解析：找不到 DigestInfo");
        return;
    }
    const X509_ALGOR* alg = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(sig.get(), &alg, &digest);
    // From here on the stored digest counts: checkSignatures hashes the file for parsed signatures
    // and ignores the rest, even if a later step finds the signature invalid.
    facts().parsed = true;
    facts().digestAlgorithm = digestName(alg ? alg->algorithm : nullptr);
    if (digest)
        facts().storedDigest.assign(digest->data, digest->data + digest->length);

    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7);
    const int signerCount = sk_PKCS7_SIGNER_INFO_num(infos);
    if (signerCount <= 0) {
        facts().signatureReason = "没有 SignerInfo";
        return;
    }
    // Our choice: an Authenticode signature has one signer; further ones are named, not checked.
    if (signerCount > 1)
        facts().problems.push_back("有 " + std::to_string(signerCount) + " 个 SignerInfo：只检查第一个");
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(infos, 0);
    X509* signer = signerCertificate(p7, si);
    if (signer)
        facts().signer = certificateFacts(signer);
    // content has a value here, because sig could not have been parsed without it. A null signer
    // is turned into a reason by verifySignerInfo.
    facts().signatureReason = verifySignerInfo(si, signer, *content);
    facts().signatureValid = facts().signatureReason.empty();

    // Both time stamp readers use enc_digest without testing it, so this test must stay in front
    // of them. When both kinds are present, the RFC 3161 token is read and the countersignature is
    // not.
    if (si->enc_digest) {
        if (const auto rfc = unsignedValues(si, kRfc3161TimestampOid); !rfc.empty())
            readRfc3161(facts().timestamp, si, rfc.front());
        else if (const ASN1_TYPE* cs = PKCS7_get_attribute(si, NID_pkcs9_countersignature))
            readCountersignature(facts().timestamp, p7, si, cs);
    }
    STACK_OF(X509)* carried = p7->d.sign->cert;
    facts().certificates = chainOrder(signer, carried);
    if (signer)
        checkTrust(facts(), signer, carried);
    else
        facts().trustReason = "没有签名者的证书";

    const auto nestedValues = unsignedValues(si, kNestedSignatureOid);
    int index = 0;
    for (const ASN1_TYPE* v : nestedValues) {
        // index also counts nested signatures that cannot be read, so a label gives the position
        // among the stored values: the second one inside "1" is "1.2".
        const std::string nestedLabel = label + "." + std::to_string(++index);
        // The outermost signature has depth 0, so four nested levels are read: "1.1.1.1.1" still
        // is, while "1.1.1.1.1.1" is listed with a problem.
        if (depth >= kMaxNesting) {
            out.emplace_back();
            out.back().label = nestedLabel;
            out.back().nested = true;
            out.back().problems.push_back("嵌套超过 " + std::to_string(kMaxNesting) + " 层：未读取");
            continue;
        }
        std::string why;
        const auto der = sequenceBytes(v);
        Pkcs7Ptr n = der ? parseSignedData(*der, why) : nullptr;
        if (!n) {
            out.emplace_back();
            out.back().label = nestedLabel;
            out.back().nested = true;
            out.back().problems.push_back(der ? why : "嵌套签名不是 DER SEQUENCE");
            continue;
        }
        // Facts are copied out as text and bytes, so n may be freed at the end of this pass.
        readSignature(n.get(), nestedLabel, true, depth + 1, out);
    }
}

} // namespace

std::string hexBytes(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes)
        appendHex(out, b, 2);
    return out;
}

SignatureReport checkSignatures(ByteView mem, const DigestProgress& progress)
{
    SignatureReport report;
    const Platform platform = platformOf(mem);
    report.table = walkCertificateTable(mem, platform);
    int number = 0;
    for (const WinCertificate& c : report.table.entries) {
        // A table may hold many signatures to check: a stop is honoured between them too.
        if (progress && !progress(0, 0)) {
            // Entries read so far stay in the report, which then has fewer entries than the table;
            // signatureLines allows for that.
            report.cancelled = true;
            return report;
        }
        EntryFacts entry;
        // Entries of other types are counted too, so a signature's label begins with the number of
        // its WIN_CERTIFICATE. They also get an EntryFacts, which keeps report.entries and
        // table.entries aligned by index.
        ++number;
        if (c.wCertificateType != WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
            const std::string name = certificateTypeName(c.wCertificateType);
            entry.problems.push_back("wCertificateType 为 " + formatHex(c.wCertificateType, 4) +
                                     (name.empty() ? std::string() : "（" + name + "）") +
                                     "，不是 PKCS#7 SignedData：未验证");
            report.entries.push_back(std::move(entry));
            continue;
        }
        // contentSize is already clipped to the table, so a truncated entry hands over incomplete
        // data, and a resulting parse failure is marked as such below.
        const auto der = mem.span(c.contentOffset, c.contentSize);
        std::string why;
        std::size_t trailing = 0;
        Pkcs7Ptr p7 = der ? parseSignedData(*der, why, &trailing) : nullptr;
        if (!p7) {
            entry.problems.push_back(c.truncated ? why + "（条目被截断）" : why);
            report.entries.push_back(std::move(entry));
            continue;
        }
        // Our choice: up to 7 zero bytes behind the DER are the entry's
        // alignment padding, which signing tools leave inside dwLength.
        if (trailing > 0) {
            const auto tail = der->subspan(der->size() - trailing);
            // Five zero bytes pass silently; eight zero bytes, or a single nonzero one, are
            // reported.
            const bool padding = trailing < 8 && std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; });
            if (!padding)
                entry.problems.push_back("PKCS#7 数据之后还有 " + std::to_string(trailing) + " 字节");
        }
        readSignature(p7.get(), std::to_string(number), false, 0, entry.signatures);
        report.entries.push_back(std::move(entry));
    }

    // Names are gathered without duplicates over outer and nested signatures: SHA1, SHA256, SHA256
    // gives two names, and the file is still read in one pass.
    std::vector<std::string> algorithms;
    for (const EntryFacts& e : report.entries) {
        for (const SignatureFacts& s : e.signatures) {
            if (s.parsed && std::find(algorithms.begin(), algorithms.end(), s.digestAlgorithm) == algorithms.end())
                algorithms.push_back(s.digestAlgorithm);
        }
    }
    // Besides saving the hashing, this return keeps the size comparison below meaningful: with no
    // algorithms, a stopped run and a finished one would both give zero digests.
    if (algorithms.empty())
        return report;
    // The table's own offset ends the hashed bytes even when it lies past the file.
    // Our choice: bytes behind the table are not hashed, as signing tools
    // hash them neither; the listing names how many there are.
    const std::uint64_t hashEnd = report.table.VirtualAddress && *report.table.VirtualAddress
                                      ? std::uint64_t{*report.table.VirtualAddress}
                                      : mem.size();
    report.hashedRanges = authenticodeRanges(mem, platform, hashEnd);
    const auto digests = digestRanges(mem, report.hashedRanges, algorithms, progress);
    // digestRanges returns one digest per name, or nothing when the callback stopped it, so a
    // differing size means cancelled. An unknown algorithm does not trigger this, since it still
    // takes up a place with an empty digest.
    if (digests.size() != algorithms.size()) {
        report.cancelled = true;
        return report;
    }
    for (EntryFacts& e : report.entries) {
        for (SignatureFacts& s : e.signatures) {
            if (!s.parsed)
                continue;
            // The search cannot fail: the list was built from these same parsed signatures.
            // Digests are stored here and compared in addSignature.
            const auto it = std::find(algorithms.begin(), algorithms.end(), s.digestAlgorithm);
            s.computedDigest = digests[static_cast<std::size_t>(it - algorithms.begin())];
        }
    }
    return report;
}

namespace {

void addCertificate(TextLines& out, const std::string& prefix, const CertificateFacts& c, bool withSerial)
{
    out.add(prefix + "主题：" + c.subject);
    out.add(prefix + "颁发者：" + c.issuer);
    if (withSerial)
        out.add(prefix + "序列号：" + c.serial);
    out.add(prefix + "有效期自：" + c.notBefore);
    out.add(prefix + "有效期至：" + c.notAfter);
}

void addSignature(TextLines& out, const SignatureFacts& s, std::size_t entry, bool cancelled)
{
    out.add((s.nested ? "嵌套签名 " : "签名 ") + s.label + "（WIN_CERTIFICATE " + std::to_string(entry) + "）");
    // Problems come before the parsed test, because for an unreadable signature they are all there
    // is to show.
    for (const std::string& p : s.problems)
        out.add(p);
    if (!s.parsed)
        return;
    out.add("摘要算法：" + s.digestAlgorithm);
    out.add("签名中的摘要：" + hexBytes(s.storedDigest));
    // An empty digest has two causes, and the cancelled flag tells them apart.
    if (s.computedDigest.empty()) {
        out.add(cancelled ? "计算的摘要：（已取消）" : "计算的摘要：（无法计算：不支持的摘要算法）");
    } else {
        out.add("计算的摘要：" + hexBytes(s.computedDigest));
        // This is where the file itself is checked. A valid signature vouches for the stored
        // digest, so a file altered after signing can show a valid signature together with a
        // digest mismatch.
        out.add(s.computedDigest == s.storedDigest ? "摘要一致" : "摘要不一致");
    }
    out.add(s.signatureValid ? "签名：签名有效" : "签名：签名无效：" + s.signatureReason);
    if (s.signer)
        addCertificate(out, "签名者", *s.signer, true);
    else
        out.add("签名者：（签名中没有签名者的证书）");
    const TimestampFacts& ts = s.timestamp;
    switch (ts.kind) {
    case TimestampFacts::Kind::None:
        out.add("时间戳：无时间戳");
        break;
    case TimestampFacts::Kind::Countersignature:
    case TimestampFacts::Kind::Rfc3161: {
        const std::string kind = ts.kind == TimestampFacts::Kind::Rfc3161 ? "RFC 3161 时间戳" : "副署签名";
        // The time is shown even when the stamp turns out invalid; the validity line that follows
        // has to be read with it.
        out.add("时间戳（" + kind + "）：" + (ts.time.empty() ? std::string("（无法读取）") : ts.time));
        if (ts.signer)
            out.add("时间戳签名者：" + ts.signer->subject);
        out.add(ts.valid ? "时间戳有效" : "时间戳无效：" + ts.reason);
        break;
    }
    }
    out.add("签名携带的证书：" + std::to_string(s.certificates.size()) + " 个");
    std::size_t i = 0;
    for (const CertificateFacts& c : s.certificates)
        addCertificate(out, "证书 " + std::to_string(++i) + " ", c, false);
    if (s.trusted) {
        out.add("证书链受信任");
    } else {
        out.add("证书链不受信任：" + s.trustReason);
        out.add("说明：许多代码签名根证书不在 Linux 发行版的系统证书库中；不受信任只表示证书链无法追溯到本机信任的根证书，"
                "并不表示签名是伪造的");
    }
    std::string trustTime = s.trustTime.empty() ? "当前时间" : s.trustTime + "（时间戳）";
    // Explains why a time stamp that verifies was still not used as the time of the trust check.
    if (s.trustTime.empty() && ts.valid && ts.unixTime && !ts.signerTrusted)
        trustTime += "（时间戳签名者的证书链不受信任：" + ts.signerTrustReason + "）";
    out.add("信任检查时间：" + trustTime);
}

} // namespace

TextLines signatureLines(const SignatureReport& report)
{
    TextLines out;
    const CertificateTable& t = report.table;
    if (t.VirtualAddress && t.Size && *t.VirtualAddress)
        out.add("证书表：文件偏移 " + formatHex(*t.VirtualAddress, 8) + "，Size " + formatHex(*t.Size, 8));
    for (const std::string& p : t.problems)
        out.add(p);
    // Without listed entries this line would say little, so the walk's problems stand alone.
    if (t.bytesAfter > 0 && !t.entries.empty())
        out.add("证书表之后还有 " + std::to_string(t.bytesAfter) + " 字节，不在摘要之内");
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        const WinCertificate& c = t.entries[i];
        out.add("WIN_CERTIFICATE " + std::to_string(i + 1) + "：文件偏移 " + formatHex(c.offset, 8));
        out.add("dwLength：" + formatHex(c.dwLength, 8));
        out.add("wRevision：" + formatHex(c.wRevision, 4));
        const std::string name = certificateTypeName(c.wCertificateType);
        out.add("wCertificateType：" + formatHex(c.wCertificateType, 4) + (name.empty() ? "" : " " + name));
        // After a cancel report.entries may be shorter than the table; the remaining entries then
        // show just their header fields.
        if (i < report.entries.size()) {
            for (const std::string& p : report.entries[i].problems)
                out.add(p);
            for (const SignatureFacts& s : report.entries[i].signatures)
                addSignature(out, s, i + 1, report.cancelled);
        }
    }
    // The message about an empty table is kept for a walk that found no entries and no problem, as
    // with a Size of 0; otherwise the problems above already say why nothing is listed.
    if (report.cancelled)
        out.add("摘要计算已取消");
    else if (t.entries.empty() && t.problems.empty())
        out.add("证书表中没有 WIN_CERTIFICATE 条目");
    return out;
}

} // namespace vellumark
