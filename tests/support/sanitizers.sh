# SPDX-License-Identifier: MIT
# Sourced by the shell tests that run a program as a user made for the test: the sanitizers' options
# go along, the suppressions read from a copy in folder $1, which that user can read: the checkout
# may lie in a folder no other user may enter. Sets user_sanitizer_env to the variables to pass.
sanitizers_for_user() {
    local options=${LSAN_OPTIONS:-}
    if [[ $options =~ suppressions=([^:]+) ]]; then
        install -m 644 "${BASH_REMATCH[1]}" "$1/lsan.supp"
        options=${options/"${BASH_REMATCH[1]}"/"$1/lsan.supp"}
    fi
    user_sanitizer_env=(${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${options:+LSAN_OPTIONS="$options"})
}
