#!/usr/bin/env bash
# scripts/release.sh with a throwaway code-signing certificate made here by
# openssl (a CA and a certificate it issued): bad signing inputs and payloads
# stop it with a clear message and leave the previous release as it was; a
# signed release verifies against the CA, and so does the Uninstall.exe it
# embeds; its sums and report are right, its payloads are the input files and
# its unsigned bytes are the first build's;
# an unsigned release says so, and, built from a copy of the sources in
# another folder, is the first build byte for byte (reproducible bytes). The 64-bit build, signed with a time stamp from
# a server of our own on 127.0.0.1, still passes the PE checks and starts
# under Wine; without the server, signing fails and writes nothing.
#
# usage: release_test.sh TEMPLATE WIN32_EXE WIN64_EXE PAYLOAD_DIR DEPS_DIR VERSION
set -uo pipefail
template=$1 win32_exe=$2 win64_exe=$3 payloads=$4 deps=$5 version=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/e2e.sh"
e2e_begin "$template"
export CORVANE_DEPS=$deps
unset SIGN_PKCS12 SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL SIGN_CA_FILE SOURCE_DATE_EPOCH

# --- a throwaway CA and a code-signing certificate it issued -----------------
keys=$work/keys
mkdir -p "$keys"
(
  set -e
  cd "$keys"
  printf 'throwaway pass wörd\n' >password.txt
  printf 'not the password\n' >wrong-password.txt
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Corvane Throwaway CA" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign
  openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
    -subj "/CN=Corvane Throwaway Signer/O=Corvane"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext.cnf
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 2 -extfile ext.cnf -out signer.pem
  openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
    -passout file:password.txt
  # The same signer, expired yesterday.
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial 6 -days -1 -extfile ext.cnf -out expired.pem
  openssl pkcs12 -export -inkey signer.key -in expired.pem -certfile ca.pem -out expired.p12 \
    -passout file:password.txt
  # A time-stamp authority under the same CA, for timestamp_server.py.
  openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Corvane Throwaway TSA"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' >tsa-ext.cnf
  openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 8 -days 2 -extfile tsa-ext.cnf -out tsa.pem
  printf '%s\n' '[ tsa ]' 'default_tsa = throwaway' '[ throwaway ]' 'serial = ./tsa-serial' \
    'signer_cert = ./tsa.pem' 'certs = ./ca.pem' 'signer_key = ./tsa.key' 'signer_digest = sha256' \
    'default_policy = 1.2.3.4.1' 'digests = sha256, sha384, sha512' 'ess_cert_id_alg = sha256' >tsa.cnf
) >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; echo "FAILED: making the certificate"; e2e_end; exit 1; }

out=$work/out/release
# Puts a release from an earlier run in place, which a failed run must leave alone.
plant_previous() {
  rm -rf "$work/out"
  mkdir -p "$out"
  echo earlier >"$out/report.txt"
}
# Succeeds when the earlier release is there, unchanged, and nothing beside it.
previous_intact() {
  [ "$(ls -A "$work/out")" = release ] && [ "$(ls -A "$out")" = report.txt ] &&
    [ "$(cat "$out/report.txt")" = earlier ]
}
# Runs a command with its output shown only when it fails.
quiet() {
  local output
  output=$("$@" 2>&1) && return 0
  printf '%s\n' "$output" | sed 's/^/    | /'
  return 1
}
# Runs release.sh into $out with the caller's environment; output in release.log.
release() { RELEASE_OUT=$out bash "$here/../../scripts/release.sh" >"$work/release.log" 2>&1; }

# --- refusals: clear message, non-zero exit, the previous release untouched --
missing=$work/missing-payloads
mkdir -p "$missing"
cp "$payloads/zj.exe" "$payloads/OdbcFb.dll" "$payloads/FlexCell.ocx" "$missing/"
k=$keys
# what | environment | words of the message
refusals=(
  "no payload folder||PAYLOAD_DIR is not set"
  "a payload missing|PAYLOAD_DIR=$missing|$missing/zwj.zip is missing"
  "wrong password|PAYLOAD_DIR=$payloads SIGN_PKCS12=$k/signer.p12 SIGN_PASSWORD_FILE=$k/wrong-password.txt|wrong password"
  "no certificate file|PAYLOAD_DIR=$payloads SIGN_PKCS12=$k/nowhere.p12 SIGN_PASSWORD_FILE=$k/password.txt|$k/nowhere.p12 (SIGN_PKCS12) does not exist"
  "no password file|PAYLOAD_DIR=$payloads SIGN_PKCS12=$k/signer.p12 SIGN_PASSWORD_FILE=$k/nowhere.txt|$k/nowhere.txt (SIGN_PASSWORD_FILE) does not exist"
  "password file not named|PAYLOAD_DIR=$payloads SIGN_PKCS12=$k/signer.p12|SIGN_PASSWORD_FILE is not set"
  "an expired certificate|PAYLOAD_DIR=$payloads SIGN_PKCS12=$k/expired.p12 SIGN_PASSWORD_FILE=$k/password.txt|the certificate in $k/expired.p12 is not valid now"
  "not a PKCS#12 file|PAYLOAD_DIR=$payloads SIGN_PKCS12=$k/ca.pem SIGN_PASSWORD_FILE=$k/password.txt|cannot read $k/ca.pem as a PKCS#12 file"
  "a signer nobody trusts|PAYLOAD_DIR=$payloads SIGN_PKCS12=$k/signer.p12 SIGN_PASSWORD_FILE=$k/password.txt|does not verify"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r what assignments words <<<"$row"
  plant_previous
  # shellcheck disable=SC2086 # the assignments are split on purpose
  env $assignments RELEASE_OUT="$out" bash "$here/../../scripts/release.sh" >"$work/release.log" 2>&1
  status=$?
  check "$what: release.sh fails" test "$status" -ne 0
  check "$what: it says \"$words\"" grep -qF -- "$words" "$work/release.log"
  check "$what: the previous release is left as it was, nothing half-written" previous_intact
  [ "$status" -ne 0 ] && grep -qF -- "$words" "$work/release.log" || sed 's/^/    | /' "$work/release.log"
done

# --- a signed release --------------------------------------------------------
plant_previous
PAYLOAD_DIR=$payloads SIGN_PKCS12=$k/signer.p12 SIGN_PASSWORD_FILE=$k/password.txt SIGN_CA_FILE=$k/ca.pem release
status=$?
check "signed: release.sh succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || sed 's/^/    | /' "$work/release.log"
signed=$out/CorvaneSetup.exe
check "signed: the release folder holds exactly the exe, SHA256SUMS and report.txt" \
  test "$(LC_ALL=C ls "$out" | tr '\n' ' ')" = "CorvaneSetup.exe SHA256SUMS report.txt "
check "signed: the signature verifies against the throwaway CA" \
  quiet osslsigncode verify -in "$signed" -CAfile "$k/ca.pem" -TSA-CAfile "$k/ca.pem"
check "signed: the signature does not verify against the system's CAs alone" \
  bash -c "! osslsigncode verify -in '$signed' -CAfile /etc/ssl/certs/ca-certificates.crt >/dev/null 2>&1"
check "signed: SHA256SUMS matches the exe" bash -c "cd '$out' && sha256sum --quiet -c SHA256SUMS"
check "signed: the report names the signer" grep -q "CN = Corvane Throwaway Signer" "$out/report.txt"
check "signed: the report gives the version" grep -q "^version: *$version " "$out/report.txt"
# The uninstaller embedded in the signed release: the one block of a Windows
# program that is none of the payload folder's. It is carried deflated: a
# header 0x80000001, its length, the deflated length, then zlib's bytes.
embedded_uninstaller() {
  python3 - "$signed" "$payloads" "$work/embedded-Uninstall.exe" <<'PY'
import struct, sys, zlib
exe, payloads, out = sys.argv[1:4]
data = open(exe, "rb").read()
known = {open("%s/%s" % (payloads, n), "rb").read() for n in ("zj.exe", "OdbcFb.dll", "FlexCell.ocx")}
found = []
for header in (b"\x01\x00\x00\x00", b"\x01\x00\x00\x80"):
    at = data.find(header)
    while at >= 0:
        content = b""
        if at + 12 <= len(data):
            length = struct.unpack_from("<I", data, at + 4)[0]
            if header[3] == 0x80:
                packed = struct.unpack_from("<I", data, at + 8)[0]
                try:
                    content = zlib.decompress(data[at + 12:at + 12 + packed])
                except zlib.error:
                    content = b""
            else:
                content = data[at + 8:at + 8 + length]
            if len(content) != length:
                content = b""
        if content[:2] == b"MZ" and content not in known:
            found.append(content)
        at = data.find(header, at + 1)
if len(found) != 1:
    sys.exit("%d unknown programs embedded" % len(found))
open(out, "wb").write(found[0])
PY
}
check "signed: one uninstaller is embedded" embedded_uninstaller
uninstaller=$work/embedded-Uninstall.exe
check "signed: the embedded Uninstall.exe is signed, and its signature verifies against the throwaway CA" \
  quiet osslsigncode verify -in "$uninstaller" -CAfile "$k/ca.pem" -TSA-CAfile "$k/ca.pem"
check "signed: the embedded Uninstall.exe is not the build's unsigned one" \
  bash -c "! cmp -s '$uninstaller' '$(dirname "$win32_exe")/Uninstall.exe'"
check "signed: the report says the uninstaller is signed, by the same signer" \
  bash -c "grep -A1 '^uninstaller: *Authenticode, SHA-256, verified' '$out/report.txt' | grep -q 'CN = Corvane Throwaway Signer'"
for f in "$payloads/zj.exe" "$payloads/OdbcFb.dll" "$payloads/zwj.zip" "$payloads/FlexCell.ocx" "$uninstaller"; do
  name=$(basename "$f")
  [ "$f" != "$uninstaller" ] || name=Uninstall.exe
  check "signed: the report lists $name with its size and SHA-256" \
    grep -qE "^  $name +$(stat -c %s "$f") bytes  SHA-256 $(sha256sum <"$f" | cut -c1-64) " "$out/report.txt"
done
check "signed: the embedded payloads are the input files and the signed uninstaller, in read-only data" \
  "$here/check_payloads.py" "$signed" "$payloads" "$here/../../payloads/az.cmd" "$uninstaller"
check "signed: its unsigned bytes are the first build's, byte for byte" \
  grep -q "^unsigned: .*SHA-256 $(sha256sum <"$win32_exe" | cut -c1-64)$" "$out/report.txt"
check "signed: the signed exe is not the unsigned one" bash -c "! cmp -s '$signed' '$win32_exe'"

# --- an unsigned release, from a copy of the sources elsewhere ---------------
# The copy (the checkout's files) lies in a folder of another name and length:
# the release must still be the first build, byte for byte, so nothing of the
# folder it was built in gets into the program.
source_dir=$(cd "$here/../.." && pwd)
copy=$work/another-checkout/src
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && tar --null --ignore-failed-read -T - -cf -) | tar -C "$copy" -xf -
else
  echo "FAILED: $source_dir is not a git checkout, so its files cannot be listed for the copy"
  failed=$((failed + 1))
fi
plant_previous
PAYLOAD_DIR=$payloads RELEASE_OUT=$out bash "$copy/scripts/release.sh" >"$work/release.log" 2>&1
status=$?
check "unsigned: release.sh succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || sed 's/^/    | /' "$work/release.log"
check "unsigned: the report says NOT SIGNED" grep -q "^signature: *NOT SIGNED" "$out/report.txt"
check "unsigned: release.sh says NOT SIGNED" grep -q "is NOT SIGNED" "$work/release.log"
check "unsigned: the exe built from the copy is the first build, byte for byte" cmp "$out/CorvaneSetup.exe" "$win32_exe"
check "unsigned: the report says the uninstaller is not signed" grep -q "^uninstaller: *NOT SIGNED" "$out/report.txt"
f=$(dirname "$win32_exe")/Uninstall.exe
check "unsigned: the report lists the build's own Uninstall.exe with its size and SHA-256" \
  grep -qE "^  Uninstall.exe +$(stat -c %s "$f") bytes  SHA-256 $(sha256sum <"$f" | cut -c1-64) " "$out/report.txt"
check "unsigned: SHA256SUMS matches the exe" bash -c "cd '$out' && sha256sum --quiet -c SHA256SUMS"

# --- the 64-bit build, signed with a time stamp, checks out and starts -------
# A time-stamp server of our own on 127.0.0.1 (sign-exe.sh is what release.sh
# signs with; the 32-bit product cannot run on this machine).
"$here/timestamp_server.py" "$k/tsa.cnf" >"$work/tsa.port" 2>"$work/tsa.log" &
tsa=$!
for _ in $(seq 1 50); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
# Signs the 64-bit build into $1 with a time stamp from our server; output in sign.log.
sign64() {
  SIGN_PKCS12=$k/signer.p12 SIGN_PASSWORD_FILE=$k/password.txt SIGN_CA_FILE=$k/ca.pem \
    SIGN_TIMESTAMP_URL=http://127.0.0.1:$(cat "$work/tsa.port")/ \
    bash "$here/../../scripts/sign-exe.sh" "$win64_exe" "$1" >"$work/sign.log" 2>&1
}
signed64=$work/CorvaneSetup64.exe
sign64 "$signed64"
check "64-bit: sign-exe.sh signs with a time stamp" test -f "$signed64"
[ -f "$signed64" ] || sed 's/^/    | /' "$work/sign.log"
check "64-bit: the time stamp verifies against the throwaway CA" \
  bash -c "osslsigncode verify -in '$signed64' -CAfile '$k/ca.pem' -TSA-CAfile '$k/ca.pem' |
           grep -q 'Timestamp Server Signature verification: ok'"
check "64-bit: the signed exe passes the PE checks" quiet "$here/check_pe.py" "$signed64" amd64 "$version"
kill "$tsa"
wait "$tsa" 2>/dev/null
sign64 "$work/unreachable.exe"
check "64-bit: with the time-stamp server gone, signing fails" grep -q "could not sign" "$work/sign.log"
check "64-bit: ... and writes nothing" bash -c "! ls '$work' | grep -q unreachable"

timeout 120 "$WINE64" "$signed64" &
pid=$!
window=$(wait_for_window '^Corvane软件-Corvane房产中介系统$' 60)
check "64-bit: the signed wizard shows its window under Wine" test -n "$window"
if [ -n "$window" ]; then
  sleep 1 # as the wizard tests do: let the window settle before keys reach it
  xdotool key --window "$window" Escape
  wait "$pid"
  status=$?
  check "64-bit: Esc ends it with exit code 0 (got $status)" test "$status" -eq 0
else
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi
e2e_end
