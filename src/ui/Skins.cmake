# tarvo_embed_skins(<target> [<TYPE> <name> <file> ...]): compiles the twelve
# skin bitmaps of TARVO_SKIN_DIR into <target> (an executable), under the
# resource names the buttons load, together with the target's other
# resources given (a target's resources are embedded in one call). Needs
# tarvo_embed_resources (the window platform's Resources.cmake). Installed
# with the framework, so a program using Tarvo::ui embeds the same skins.
set(TARVO_SKIN_NAMES CAPTION_CLOSE CAPTION_MAX CAPTION_RESTORE CAPTION_MIN CAPTION_HELP
    XP_BLUE XP_HOMESTED XP_PLATINUM XP_DARKRED XP_DARKBLACK VISTABUTTON WIN10BUTTON)
function(tarvo_embed_skins target)
  set(args ${ARGN})
  foreach(name IN LISTS TARVO_SKIN_NAMES)
    list(APPEND args BITMAP ${name} ${TARVO_SKIN_DIR}/${name}.bmp)
  endforeach()
  tarvo_embed_resources(${target} ${args})
endfunction()
