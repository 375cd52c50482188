# Writes the C++ table of the advance widths of the sans-serif face that
# diagrams are laid out in, from Debian's DejaVu Sans, at build time:
#
#   cmake -DFONT=.../DejaVuSans.ttf -DOUTPUT=table.cc -P sans_metrics_table.cmake
#
# Only what layout needs is taken from the TrueType file: the em (head), the
# ascent and descent (hhea), the character map (cmap, the Unicode BMP subtable
# of format 4) and each glyph's advance (hmtx). Kerning is left out: the
# drawings ask every renderer not to kern, so that the widths here are the
# widths drawn. Each table is read on its own, as hex, so that no byte of the
# file means anything to CMake.

cmake_minimum_required(VERSION 3.25)

foreach(variable FONT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "sans_metrics_table.cmake: -D${variable}=... is missing")
  endif()
endforeach()
if(NOT EXISTS "${FONT}")
  message(FATAL_ERROR "sans_metrics_table.cmake: no font file ${FONT}")
endif()

# The characters a diagram's names and numbers are written in: ASCII, the
# Latin of Western and Central European names, Greek (delta, mu), and the
# dashes, quotes, ellipsis, per mille and minus of typeset text.
set(wanted_ranges 32-126 160-383 913-969 8211-8212 8216-8217 8220-8221 8230-8230 8240-8240 8722-8722)

function(read_hex offset length out)
  file(READ "${FONT}" hex OFFSET ${offset} LIMIT ${length} HEX)
  string(LENGTH "${hex}" got)
  math(EXPR wanted "${length} * 2")
  if(NOT got EQUAL wanted)
    message(FATAL_ERROR "${FONT}: ends inside a table (${length} bytes at ${offset})")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Big-endian unsigned 16 and 32 bits and signed 16 bits at byte `at` of hex text.
macro(u16 hex at out)
  math(EXPR _at "(${at}) * 2")
  string(SUBSTRING "${${hex}}" ${_at} 4 _digits)
  math(EXPR ${out} "0x${_digits}")
endmacro()
macro(u32 hex at out)
  math(EXPR _at "(${at}) * 2")
  string(SUBSTRING "${${hex}}" ${_at} 8 _digits)
  math(EXPR ${out} "0x${_digits}")
endmacro()
macro(s16 hex at out)
  u16(${hex} "${at}" ${out})
  if(${out} GREATER 32767)
    math(EXPR ${out} "${${out}} - 65536")
  endif()
endmacro()

read_hex(0 12 offset_table)
u16(offset_table 4 table_count)
math(EXPR directory_bytes "${table_count} * 16")
read_hex(12 ${directory_bytes} directory)
math(EXPR last_table "${table_count} - 1")
foreach(i RANGE ${last_table})
  math(EXPR at "${i} * 16")
  math(EXPR tag_at "${at} * 2")
  string(SUBSTRING "${directory}" ${tag_at} 8 tag_hex)
  u32(directory "${at} + 8" table_offset)
  u32(directory "${at} + 12" table_length)
  set(table_${tag_hex}_offset ${table_offset})
  set(table_${tag_hex}_length ${table_length})
endforeach()
# head, hhea, hmtx, cmap
foreach(tag 68656164 68686561 686d7478 636d6170)
  if(NOT DEFINED table_${tag}_offset)
    message(FATAL_ERROR "${FONT}: a table the layout needs is missing (tag ${tag})")
  endif()
endforeach()

read_hex(${table_68656164_offset} 54 head)
u16(head 18 units_per_em)
read_hex(${table_68686561_offset} 36 hhea)
s16(hhea 4 ascent)
s16(hhea 6 descent)
u16(hhea 34 metric_count)
if(metric_count EQUAL 0)
  message(FATAL_ERROR "${FONT}: no horizontal metrics")
endif()
math(EXPR metric_bytes "${metric_count} * 4")
read_hex(${table_686d7478_offset} ${metric_bytes} hmtx)

function(advance_of glyph out)
  if(glyph GREATER_EQUAL metric_count)
    math(EXPR glyph "${metric_count} - 1")
  endif()
  u16(hmtx "${glyph} * 4" advance)
  set(${out} ${advance} PARENT_SCOPE)
endfunction()

read_hex(${table_636d6170_offset} ${table_636d6170_length} cmap)
u16(cmap 2 subtable_count)
set(subtable -1)
math(EXPR last_subtable "${subtable_count} - 1")
foreach(i RANGE ${last_subtable})
  math(EXPR at "4 + ${i} * 8")
  u16(cmap ${at} platform)
  u16(cmap "${at} + 2" encoding)
  u32(cmap "${at} + 4" sub_offset)
  u16(cmap ${sub_offset} format)
  if(platform EQUAL 3 AND encoding EQUAL 1 AND format EQUAL 4)
    set(subtable ${sub_offset})
  endif()
endforeach()
if(subtable LESS 0)
  message(FATAL_ERROR "${FONT}: no Unicode character map of format 4")
endif()
u16(cmap "${subtable} + 6" segments_x2)
math(EXPR segment_count "${segments_x2} / 2")
math(EXPR ends_at "${subtable} + 14")
math(EXPR starts_at "${ends_at} + ${segments_x2} + 2")
math(EXPR deltas_at "${starts_at} + ${segments_x2}")
math(EXPR range_offsets_at "${deltas_at} + ${segments_x2}")

advance_of(0 missing_advance)
set(entries "")
set(entry_count 0)
math(EXPR last_segment "${segment_count} - 1")
foreach(s RANGE ${last_segment})
  u16(cmap "${ends_at} + ${s} * 2" seg_end)
  u16(cmap "${starts_at} + ${s} * 2" seg_start)
  u16(cmap "${deltas_at} + ${s} * 2" seg_delta)
  u16(cmap "${range_offsets_at} + ${s} * 2" seg_range_offset)
  foreach(range IN LISTS wanted_ranges)
    string(REPLACE "-" ";" bounds "${range}")
    list(GET bounds 0 low)
    list(GET bounds 1 high)
    if(low LESS seg_start)
      set(low ${seg_start})
    endif()
    if(high GREATER seg_end)
      set(high ${seg_end})
    endif()
    if(low GREATER high)
      continue()
    endif()
    foreach(c RANGE ${low} ${high})
      if(seg_range_offset EQUAL 0)
        math(EXPR glyph "(${c} + ${seg_delta}) % 65536")
      else()
        math(EXPR glyph_at "${range_offsets_at} + ${s} * 2 + ${seg_range_offset} + (${c} - ${seg_start}) * 2")
        u16(cmap ${glyph_at} glyph)
        if(NOT glyph EQUAL 0)
          math(EXPR glyph "(${glyph} + ${seg_delta}) % 65536")
        endif()
      endif()
      if(glyph EQUAL 0)
        continue()
      endif()
      advance_of(${glyph} advance)
      list(APPEND entry_codes ${c})
      set(advance_${c} ${advance})
    endforeach()
  endforeach()
endforeach()
list(SORT entry_codes COMPARE NATURAL)
list(REMOVE_DUPLICATES entry_codes)
list(LENGTH entry_codes entry_count)
if(entry_count LESS 95)
  message(FATAL_ERROR "${FONT}: only ${entry_count} of the wanted characters are in the font")
endif()
set(column 0)
foreach(c IN LISTS entry_codes)
  if(column EQUAL 0)
    string(APPEND entries "\n   ")
  endif()
  string(APPEND entries " {${c}, ${advance_${c}}},")
  math(EXPR column "(${column} + 1) % 8")
endforeach()

get_filename_component(font_name "${FONT}" NAME)
set(table "")
string(APPEND table
       "// Made at build time by diagram/sans_metrics_table.cmake from ${font_name},\n"
       "// not to be edited.\n\n"
       "#include \"diagram/sans_metrics.h\"\n\n"
       "namespace diagram {\n"
       "namespace {\n\n"
       "constexpr SansAdvance kAdvances[] = {${entries}\n};\n\n"
       "}  // namespace\n\n"
       "constinit const SansMetrics kSansMetrics{${units_per_em}, ${ascent}, ${descent}, ${missing_advance}, kAdvances};\n\n"
       "}  // namespace diagram\n")

# Written only when it changes, so that a new configure rebuilds nothing.
file(WRITE "${OUTPUT}.new" "${table}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
