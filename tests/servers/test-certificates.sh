# Sourced by the server scripts: a test authority and servers' certificates
# made with openssl in DIR/tls, with addresses as subject alternative names;
# EC keys, as they are quick to make. The caller sets dir.

make_authority() { # name subject
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 7 \
    -keyout "$dir/tls/$1.key" -out "$dir/tls/$1.crt" -subj "/CN=$2" 2>/dev/null
}

make_server_certificate() { # name authority ip
  printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\n' "$3" > "$dir/tls/$1.ext"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/tls/$1.key" -out "$dir/tls/$1.csr" -subj "/CN=$3" 2>/dev/null
  openssl x509 -req -in "$dir/tls/$1.csr" -CA "$dir/tls/$2.crt" -CAkey "$dir/tls/$2.key" \
    -CAcreateserial -days 7 -extfile "$dir/tls/$1.ext" -out "$dir/tls/$1.crt" 2>/dev/null
}

# The authority tls/ca.crt, as the tests put it into a program's certs.
make_test_authority() {
  mkdir -p "$dir/tls"
  make_authority ca "Tavrolin Test Authority"
}
