# Writes the C++ table of the Hershey glyphs that cmnview draws with, from
# Debian's font files, at build time:
#
#   cmake -DTEXT_FONT=.../futural.jhf -DGREEK_FONT=.../greek.jhf -DOUTPUT=table.cc -P hershey_glyph_table.cmake
#
# A .jhf file holds one record a glyph, in ASCII order from the blank: five
# columns of glyph number, three of the count of the pairs that follow, then
# the pairs, each two characters coding a number as its distance from 'R'.
# The first pair is the glyph's left and right edge, " R" lifts the pen, any
# other pair is a vertex, y downward. A record may run on over several lines.
# The file is read as hex, so that no byte of it can mean anything to CMake.

cmake_minimum_required(VERSION 3.25)

foreach(variable TEXT_FONT GREEK_FONT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "hershey_glyph_table.cmake: -D${variable}=... is missing")
  endif()
endforeach()

set(hex_digits 0 1 2 3 4 5 6 7 8 9 a b c d e f)
set(high 0)
foreach(h IN LISTS hex_digits)
  set(low 0)
  foreach(l IN LISTS hex_digits)
    math(EXPR byte_${h}${l} "${high} * 16 + ${low}")
    math(EXPR low "${low} + 1")
  endforeach()
  math(EXPR high "${high} + 1")
endforeach()

set(code_R 82)
set(code_blank 32)
# The font's base line, in the file's y downward; the table's y runs upward from it.
set(base_line 9)
set(first_character 32)
set(most_glyphs 224)  # the blank to byte FF

# The value of a count field's digits, blanks before them allowed.
function(field_value codes path record out)
  set(value 0)
  set(seen_digit FALSE)
  foreach(c IN LISTS codes)
    if(c EQUAL code_blank AND NOT seen_digit)
      continue()
    endif()
    if(c LESS 48 OR c GREATER 57)
      message(FATAL_ERROR "${path}: glyph record ${record}: the pair count is not a number")
    endif()
    math(EXPR value "${value} * 10 + ${c} - 48")
    set(seen_digit TRUE)
  endforeach()
  if(NOT seen_digit)
    message(FATAL_ERROR "${path}: glyph record ${record}: the pair count is blank")
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Closes the stroke being read, in read_font's scope.
macro(end_stroke)
  math(EXPR column "${stroke_count} % 20")
  if(column EQUAL 0 AND stroke_count GREATER 0)
    string(APPEND stroke_ends "\n   ")
  endif()
  string(APPEND stroke_ends " ${vertex_count},")
  math(EXPR stroke_count "${stroke_count} + 1")
  set(in_stroke 0)
endmacro()

# Reads one .jhf file into the C++ arrays of one font, named after `name`,
# and appends them to the variable `text`. With `needs_capital_h` the font
# must have an H above its base line: the text is laid out in its height.
function(read_font path name needs_capital_h text)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "hershey_glyph_table.cmake: no font file ${path}")
  endif()
  file(READ "${path}" hex HEX)
  string(REGEX MATCHALL ".." bytes "${hex}")

  # The records: the bytes of each, line ends left out.
  set(records 0)
  set(record_codes "")
  set(needed -1)
  foreach(b IN LISTS bytes)
    set(c ${byte_${b}})
    if(c EQUAL 10 OR c EQUAL 13)
      continue()
    endif()
    if(c LESS 32 OR c GREATER 126)
      math(EXPR at "${records} + 1")
      message(FATAL_ERROR "${path}: glyph record ${at}: byte ${c} is not a printable character")
    endif()
    list(APPEND record_codes ${c})
    list(LENGTH record_codes length)
    if(length EQUAL 8)
      list(SUBLIST record_codes 5 3 count_codes)
      math(EXPR at "${records} + 1")
      field_value("${count_codes}" "${path}" ${at} pairs)
      if(pairs LESS 1)
        message(FATAL_ERROR "${path}: glyph record ${at}: no pair for the glyph's edges")
      endif()
      math(EXPR needed "8 + 2 * ${pairs}")
    endif()
    if(length EQUAL needed)
      set(record_${records} "${record_codes}")
      math(EXPR records "${records} + 1")
      set(record_codes "")
      set(needed -1)
    endif()
  endforeach()
  if(record_codes)
    message(FATAL_ERROR "${path}: the last glyph record ends before its pairs")
  endif()
  if(records EQUAL 0 OR records GREATER most_glyphs)
    message(FATAL_ERROR "${path}: ${records} glyph records, expected 1 to ${most_glyphs}")
  endif()

  set(vertices "")
  set(stroke_ends "")
  set(glyphs "")
  set(vertex_count 0)
  set(stroke_count 0)
  math(EXPR capital_h_record "72 - ${first_character}")
  set(capital_h_top 0)
  math(EXPR last "${records} - 1")
  foreach(r RANGE ${last})
    set(codes "${record_${r}}")
    list(LENGTH codes length)
    list(GET codes 8 left_code)
    list(GET codes 9 right_code)
    math(EXPR left "${left_code} - ${code_R}")
    math(EXPR width "${right_code} - ${left_code}")
    if(width LESS 0)
      math(EXPR at "${r} + 1")
      message(FATAL_ERROR "${path}: glyph record ${at}: its right edge lies left of its left edge")
    endif()
    set(first_stroke ${stroke_count})
    set(in_stroke 0)  # vertices of the stroke being read
    math(EXPR last_pair "${length} - 2")
    set(pair_starts "")
    if(length GREATER 10)
      foreach(i RANGE 10 ${last_pair} 2)
        list(APPEND pair_starts ${i})
      endforeach()
    endif()
    foreach(i IN LISTS pair_starts)
      math(EXPR j "${i} + 1")
      list(GET codes ${i} xc)
      list(GET codes ${j} yc)
      if(xc EQUAL code_blank AND yc EQUAL code_R)
        if(in_stroke GREATER 0)
          end_stroke()
        endif()
        continue()
      endif()
      math(EXPR x "${xc} - ${code_R} - ${left}")
      math(EXPR y "${base_line} - (${yc} - ${code_R})")
      # Twelve vertices or twenty counts a line keep the file readable.
      math(EXPR column "${vertex_count} % 12")
      if(column EQUAL 0 AND vertex_count GREATER 0)
        string(APPEND vertices "\n   ")
      endif()
      if(r EQUAL capital_h_record AND y GREATER capital_h_top)
        set(capital_h_top ${y})
      endif()
      string(APPEND vertices " {${x}, ${y}},")
      math(EXPR vertex_count "${vertex_count} + 1")
      math(EXPR in_stroke "${in_stroke} + 1")
    endforeach()
    if(in_stroke GREATER 0)
      end_stroke()
    endif()
    math(EXPR strokes_of_glyph "${stroke_count} - ${first_stroke}")
    math(EXPR character "${first_character} + ${r}")
    string(APPEND glyphs "    {${width}, ${first_stroke}, ${strokes_of_glyph}},  // ${character}\n")
  endforeach()
  if(vertex_count EQUAL 0)
    message(FATAL_ERROR "${path}: no glyph has a stroke")
  endif()
  if(needs_capital_h AND capital_h_top EQUAL 0)
    message(FATAL_ERROR "${path}: the font has no capital H reaching above its base line")
  endif()
  if(vertex_count GREATER 65535)
    message(FATAL_ERROR "${path}: more vertices than the table counts")
  endif()

  set(out "${${text}}")
  string(APPEND out
              "constexpr HersheyVertex k${name}Vertices[] = {\n   ${vertices}\n};\n"
         "constexpr std::uint16_t k${name}StrokeEnds[] = {\n   ${stroke_ends}\n};\n"
         "constexpr HersheyGlyph k${name}Glyphs[] = {\n${glyphs}};\n\n")
  set(${text} "${out}" PARENT_SCOPE)
endfunction()

get_filename_component(text_name "${TEXT_FONT}" NAME)
get_filename_component(greek_name "${GREEK_FONT}" NAME)
set(table "")
string(APPEND table
       "// Made at build time by viewer/hershey_glyph_table.cmake from ${text_name} and\n"
       "// ${greek_name}, not to be edited.\n\n"
       "#include \"viewer/hershey_glyphs.h\"\n\n"
       "namespace cmnview {\n"
       "namespace {\n\n")
read_font("${TEXT_FONT}" Text TRUE table)
read_font("${GREEK_FONT}" Greek FALSE table)
string(APPEND table
       "}  // namespace\n\n"
       "constinit const HersheyFont kHersheyTextFont{${first_character}, kTextGlyphs, kTextStrokeEnds, kTextVertices};\n"
       "constinit const HersheyFont kHersheyGreekFont{${first_character}, kGreekGlyphs, kGreekStrokeEnds, kGreekVertices};\n\n"
       "}  // namespace cmnview\n")

# Written only when it changes, so that a new configure rebuilds nothing.
file(WRITE "${OUTPUT}.new" "${table}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
