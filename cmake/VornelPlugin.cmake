# vornel_add_plugin(<Effect> TITLE <product title> CODE <4 chars> MAC_FORMAT AU|AAX|VST3
#                   VERSION <x.y.z> [BUILD_NUMBER <n>] [BUILD_HASH <hex>]
#                   VST3_CATEGORIES <category...> AAX_CATEGORY <AAX_ePlugInCategory_...>
#                   PROCESSOR <processor class> SOURCES ...)
#
# The product's one record: hosts read the title, version and categories from the wrappers, and
# the editor's version line reads the same values (shared/frame/ProductInfo.h). The entry point is
# generated from PROCESSOR, declared in plugins/<folder>/<Effect>Processor.h.
#
# Linux builds VST3 and LV2 of every plug-in; macOS builds the plug-in's own format
# (AAX only when VORNEL_AAX_SDK_PATH is given). The target is Vornel<Effect>; its bundle
# is named without the space so shell tools cope with it, while hosts show the title.
set(VORNEL_MANUFACTURER "Kelvane")
set(VORNEL_MANUFACTURER_CODE "Kvne")
set(VORNEL_WEBSITE "https://kelvane.com")
set_property(GLOBAL PROPERTY VORNEL_PLUGINS "")
# Headers the configure step writes, included as "plugins/<folder>/..." like the sources.
set(VORNEL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
include(${CMAKE_CURRENT_LIST_DIR}/VornelVst3Wrapper.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VornelLv2Wrapper.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VornelBinaryData.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VornelLayout.cmake)

function(vornel_add_plugin effect)
    cmake_parse_arguments(ARG "" "TITLE;CODE;MAC_FORMAT;VERSION;BUILD_NUMBER;BUILD_HASH;AAX_CATEGORY;PROCESSOR"
                          "VST3_CATEGORIES;SOURCES" ${ARGN})
    foreach(required IN ITEMS TITLE CODE MAC_FORMAT VERSION VST3_CATEGORIES AAX_CATEGORY PROCESSOR)
        if(NOT ARG_${required})
            message(FATAL_ERROR "vornel_add_plugin(${effect}): ${required} is missing")
        endif()
    endforeach()
    set(target "Vornel${effect}")
    string(TOLOWER "${effect}" folder)

    if(APPLE)
        set(formats ${ARG_MAC_FORMAT})
        if(ARG_MAC_FORMAT STREQUAL "AAX")
            if(VORNEL_AAX_SDK_PATH)
                juce_set_aax_sdk_path("${VORNEL_AAX_SDK_PATH}")
            else()
                message(STATUS "${ARG_TITLE}: no AAX SDK path given, AAX build skipped")
                set(formats "")
            endif()
        endif()
    else()
        set(formats VST3 LV2)
    endif()

    set(lv2_uri "${VORNEL_WEBSITE}/plugins/${target}")
    juce_add_plugin(${target}
        PRODUCT_NAME "${target}"
        PLUGIN_NAME "${ARG_TITLE}"
        VERSION "${ARG_VERSION}"
        DESCRIPTION "${ARG_TITLE}"
        COMPANY_NAME "${VORNEL_MANUFACTURER}"
        COMPANY_WEBSITE "${VORNEL_WEBSITE}"
        BUNDLE_ID "com.Kelvane.${target}"
        PLUGIN_MANUFACTURER_CODE "${VORNEL_MANUFACTURER_CODE}"
        PLUGIN_CODE "${ARG_CODE}"
        FORMATS ${formats}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        COPY_PLUGIN_AFTER_BUILD FALSE
        AU_MAIN_TYPE kAudioUnitType_Effect
        VST3_CATEGORIES ${ARG_VST3_CATEGORIES}
        AAX_CATEGORY ${ARG_AAX_CATEGORY}
        LV2URI "${lv2_uri}")
    vornel_use_fixed_vst3_wrapper(${target})
    vornel_use_fixed_lv2_wrapper(${target})
    foreach(wrapper IN ITEMS ${target}_VST3 ${target}_LV2 ${target}_AU ${target}_AAX)
        if(TARGET ${wrapper})
            vornel_quiet_juce_sources(${wrapper})
        endif()
    endforeach()

    set(VORNEL_ENTRY_HEADER "plugins/${folder}/${effect}Processor.h")
    set(VORNEL_ENTRY_PROCESSOR "${ARG_PROCESSOR}")
    set(entry "${CMAKE_CURRENT_BINARY_DIR}/${target}_entry/PluginEntry.cpp")
    configure_file("${CMAKE_SOURCE_DIR}/cmake/PluginEntry.cpp.in" "${entry}" @ONLY)

    target_sources(${target} PRIVATE ${ARG_SOURCES} "${entry}")
    target_compile_definitions(${target} PUBLIC
        JucePlugin_LV2URI="${lv2_uri}"
        VORNEL_BUILD_NUMBER="${ARG_BUILD_NUMBER}"
        VORNEL_BUILD_HASH="${ARG_BUILD_HASH}")
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC vornel_shared vornel_engine_${folder} vornel_juce)
    vornel_warnings(${target})

    # The editor's layout table, as plugins/<folder>/<Effect>Layout.h under the generated folder.
    set(layout "${CMAKE_SOURCE_DIR}/plugins/${folder}/${effect}Layout.json")
    if(EXISTS "${layout}")
        vornel_generate_layout("${layout}" "${VORNEL_GENERATED_DIR}/plugins/${folder}/${effect}Layout.h" ${effect}Layout)
        target_include_directories(${target} PUBLIC "${VORNEL_GENERATED_DIR}")
    endif()

    # The editors' images and fonts, when the plug-in has any.
    file(GLOB images CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/plugins/${folder}/images/*.png")
    if(images)
        vornel_add_binary_data(${target}_Images NAMESPACE ${effect}Images HEADER_NAME ${effect}Images.h SOURCES ${images})
        target_link_libraries(${target} PRIVATE ${target}_Images)
    endif()

    set_property(GLOBAL APPEND PROPERTY VORNEL_PLUGINS ${target})
    set_target_properties(${target} PROPERTIES VORNEL_TITLE "${ARG_TITLE}" VORNEL_FOLDER "${folder}"
                                               VORNEL_VERSION "${ARG_VERSION}")
endfunction()
