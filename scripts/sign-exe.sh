#!/usr/bin/env bash
# Signs a Windows executable with Authenticode (SHA-256) by osslsigncode and
# verifies the signature before writing OUT; on any failure OUT is left
# untouched. Prints the signer on success. scripts/release.sh calls it.
#
#   SIGN_PKCS12=cert.p12 SIGN_PASSWORD_FILE=pass.txt bash scripts/sign-exe.sh IN.exe OUT.exe
#   SIGN_PKCS12=cert.p12 SIGN_PASSWORD_FILE=pass.txt bash scripts/sign-exe.sh --check
#
# --check only checks that both files are there and that the password opens the
# certificate, which must still be valid.
# SIGN_PKCS12          PKCS#12 file (.p12/.pfx) with the code-signing certificate and its key
# SIGN_PASSWORD_FILE   file whose first line is its password (never put on a command line)
# SIGN_TIMESTAMP_URL   optional RFC 3161 time-stamp server; needs a network
# SIGN_CA_FILE         optional certificates to trust besides the system's
#                      (/etc/ssl/certs/ca-certificates.crt), e.g. a company's own CA
set -euo pipefail

readonly SYSTEM_CAS=/etc/ssl/certs/ca-certificates.crt
# The program name the signature carries. osslsigncode writes it as an ASCII
# string, so a Chinese name would show garbled: the version resource carries that.
readonly DESCRIPTION=CorvaneSetup

# Prints an error and exits.
die() {
  echo "sign-exe: error: $*" >&2
  exit 1
}

# Exits with a clear message unless the PKCS#12 file and the password file are
# given and readable.
require_files() {
  [[ -n ${SIGN_PKCS12:-} ]] ||
    die "SIGN_PKCS12 is not set: give the PKCS#12 file (.p12 or .pfx) with the code-signing certificate and its key"
  [[ -n ${SIGN_PASSWORD_FILE:-} ]] ||
    die "SIGN_PASSWORD_FILE is not set: give the file whose first line is the password of $SIGN_PKCS12"
  [[ -f $SIGN_PKCS12 && -r $SIGN_PKCS12 ]] ||
    die "the certificate file $SIGN_PKCS12 (SIGN_PKCS12) does not exist or cannot be read"
  [[ -f $SIGN_PASSWORD_FILE && -r $SIGN_PASSWORD_FILE ]] ||
    die "the password file $SIGN_PASSWORD_FILE (SIGN_PASSWORD_FILE) does not exist or cannot be read"
}

# Prints the certificate of the PKCS#12 file (PEM) as the password opens it, or
# exits naming the problem. Older files need OpenSSL's legacy ciphers.
signing_certificate() {
  local out
  if out=$(openssl pkcs12 -in "$SIGN_PKCS12" -passin "file:$SIGN_PASSWORD_FILE" -nokeys -clcerts 2>&1) ||
     out=$(openssl pkcs12 -legacy -in "$SIGN_PKCS12" -passin "file:$SIGN_PASSWORD_FILE" -nokeys -clcerts 2>&1); then
    grep -q "BEGIN CERTIFICATE" <<<"$out" || die "$SIGN_PKCS12 holds no certificate of its own"
    sed -n '/BEGIN CERTIFICATE/,/END CERTIFICATE/p' <<<"$out"
    return
  fi
  if grep -qi "invalid password\|mac verify" <<<"$out"; then
    die "wrong password: $SIGN_PASSWORD_FILE does not open $SIGN_PKCS12"
  fi
  die "cannot read $SIGN_PKCS12 as a PKCS#12 file: $(grep -m1 -v '^$' <<<"$out")"
}

# Exits unless the certificate (PEM on standard input) is valid now.
require_valid() {
  local cert
  cert=$(cat)
  openssl x509 -noout -checkend 0 <<<"$cert" >/dev/null ||
    die "the certificate in $SIGN_PKCS12 is not valid now ($(openssl x509 -noout -enddate <<<"$cert"))"
}

# Prints who signs: subject, issuer, end of validity and SHA-256 fingerprint.
describe_signer() {
  openssl x509 -noout -subject -issuer -enddate -fingerprint -sha256 -nameopt oneline,-esc_msb |
    sed 's/^/signer /'
}

# Signs IN into OUT and verifies the result against the system's CAs and
# SIGN_CA_FILE; OUT appears only when both succeed.
sign() {
  local in=$1 out=$2 cert
  [[ -f $in ]] || die "$in does not exist"
  cert=$(signing_certificate)
  require_valid <<<"$cert"
  tmp=$(mktemp "$out.signing.XXXXXX")
  trust=$(mktemp)
  log=$(mktemp)
  cat "$SYSTEM_CAS" ${SIGN_CA_FILE:+"$SIGN_CA_FILE"} >"$trust"
  rm -f "$tmp" # osslsigncode will not write over a file
  local args=(sign -pkcs12 "$SIGN_PKCS12" -readpass "$SIGN_PASSWORD_FILE" -h sha256 -n "$DESCRIPTION"
              -in "$in" -out "$tmp")
  [[ -z ${SIGN_TIMESTAMP_URL:-} ]] || args+=(-ts "$SIGN_TIMESTAMP_URL")
  osslsigncode "${args[@]}" >"$log" 2>&1 || { cat "$log" >&2; die "osslsigncode could not sign $in"; }
  osslsigncode verify -in "$tmp" -CAfile "$trust" -TSA-CAfile "$trust" >"$log" 2>&1 ||
    { cat "$log" >&2; die "the signature of $in does not verify against the system's CAs${SIGN_CA_FILE:+ and $SIGN_CA_FILE}"; }
  mv "$tmp" "$out"
  describe_signer <<<"$cert"
  if [[ -n ${SIGN_TIMESTAMP_URL:-} ]]; then
    echo "signer time stamp from $SIGN_TIMESTAMP_URL"
  else
    echo "signer no time stamp: the signature is valid only while the certificate is"
  fi
}

# Temporary files of sign, removed on every exit.
tmp="" trust="" log=""
trap 'rm -f ${tmp:+"$tmp"} ${trust:+"$trust"} ${log:+"$log"}' EXIT

# Checks the signing inputs (--check), or signs IN into OUT.
main() {
  local cert
  command -v osslsigncode >/dev/null || die "osslsigncode is not installed (scripts/setup.sh installs it)"
  require_files
  if [[ ${1:-} == --check ]]; then
    cert=$(signing_certificate)
    require_valid <<<"$cert"
    return
  fi
  (($# == 2)) || die "usage: sign-exe.sh IN.exe OUT.exe, or sign-exe.sh --check"
  sign "$1" "$2"
}

main "$@"
