#pragma once

#include "short_text.h"

class Console;

/// The two table exports of the hidden choices T and Y: each writes its
/// file through the console's text-file services, one row a line.

// Writes "tabela.txt": the byte values 0 to 255 in binary, BCD, octal,
// decimal and hexadecimal, one TAB between cells, CR LF after every row.
void ExportByteTable(Console& console);
// Writes "tabela2.txt": -1 to -128 in two's complement binary, octal,
// negative decimal and hexadecimal.
void ExportNegativeTable(Console& console);

ShortText ByteTableRow(int value);
ShortText NegativeTableRow(int magnitude);
