# The text recogniser: tesseract with leptonica, and the chi_sim model carried
# inside the binary. `qf_ocr_engine` brings the headers, the libraries and
# QF_HAVE_OCR when the engine is there; without it text/ocr.cpp answers every
# scan with the note that this build reads none.
#   Linux:   Debian's libtesseract-dev, found through pkg-config (also for the
#            sanitizer and fuzz builds, whose fuzz targets never recognise).
#   Windows: only with -DQF_OCR_PREFIX=<dir> holding include/tesseract,
#            include/leptonica, lib/libtesseract.a and lib/libleptonica.a,
#            built static for MinGW-w64; linked into the .exe.
set(QF_OCR_PREFIX "" CACHE PATH "Windows: where tesseract and leptonica were installed built static")

add_library(qf_ocr_engine INTERFACE)
set(QF_HAVE_OCR OFF)

# Debian's tesseract-ocr-chi-sim: the LSTM model alone (config, network,
# dictionaries, character set), so the file is carried as it stands.
if(EXISTS ${QF_DEPS_DIR}/tessdata/chi_sim.traineddata)
  set(QF_OCR_MODEL ${QF_DEPS_DIR}/tessdata/chi_sim.traineddata)
else()
  set(QF_OCR_MODEL /usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata)
endif()
get_filename_component(QF_OCR_MODEL ${QF_OCR_MODEL} REALPATH)

if(NOT EXISTS ${QF_OCR_MODEL})
  message(STATUS "OCR: no chi_sim.traineddata; this build reads no scans")
elseif(WIN32)
  set(_p ${QF_OCR_PREFIX})
  if(_p AND EXISTS ${_p}/include/tesseract/baseapi.h AND EXISTS ${_p}/include/leptonica/allheaders.h
     AND EXISTS ${_p}/lib/libtesseract.a AND EXISTS ${_p}/lib/libleptonica.a)
    target_include_directories(qf_ocr_engine SYSTEM INTERFACE ${_p}/include)
    # Leptonica's own libraries come after it; ws2_32 is for tesseract's
    # network code, which MinGW names in lower case.
    target_link_libraries(qf_ocr_engine INTERFACE
      ${_p}/lib/libtesseract.a ${_p}/lib/libleptonica.a ZLIB::ZLIB ws2_32)
    set(QF_HAVE_OCR ON)
  elseif(_p)
    message(WARNING "OCR: ${_p} lacks include/tesseract, include/leptonica, lib/libtesseract.a or lib/libleptonica.a")
  else()
    message(STATUS "OCR: no QF_OCR_PREFIX; this build reads no scans")
  endif()
else()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(QF_TESSERACT QUIET IMPORTED_TARGET tesseract lept)
  endif()
  if(QF_TESSERACT_FOUND)
    target_link_libraries(qf_ocr_engine INTERFACE PkgConfig::QF_TESSERACT)
    set(QF_HAVE_OCR ON)
  else()
    message(STATUS "OCR: no tesseract through pkg-config; this build reads no scans")
  endif()
endif()

if(QF_HAVE_OCR)
  # The digest names the model in the compile line of text/ocr_model.cpp, so
  # a new model rebuilds that object even through ccache.
  file(SHA256 ${QF_OCR_MODEL} QF_OCR_MODEL_SHA)
  target_compile_definitions(qf_ocr_engine INTERFACE QF_HAVE_OCR)
  message(STATUS "OCR: tesseract, model ${QF_OCR_MODEL}")
endif()

# Called by text/: the model file assembled into the object of `source`.
function(qf_ocr_model source)
  if(QF_HAVE_OCR)
    set_source_files_properties(${source} PROPERTIES
      COMPILE_DEFINITIONS "QF_OCR_MODEL=\"${QF_OCR_MODEL}\";QF_OCR_MODEL_SHA=${QF_OCR_MODEL_SHA}"
      OBJECT_DEPENDS ${QF_OCR_MODEL})
  endif()
endfunction()
