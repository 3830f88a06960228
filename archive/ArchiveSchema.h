#pragma once
// The archive's tables, as the migrations that make them: migration N brings a database of
// user_version N - 1 to version N.

#include <span>

std::span<const char* const> ArchiveMigrations();
