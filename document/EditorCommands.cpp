/*
 * Hands out one shared table of the create and place functions, filled by position, so entries
 * must follow the struct's order.
 */
#include "document/EditorCommands.h"

#include "document/ObjectCreation.h"
#include "document/ObjectPlacing.h"

const EditorCommands& editorCommands() {
  static const EditorCommands commands{
      CreateBarline,    CreateMajKeysig, CreateMinKeysig,   CreateRest,         CreateStaffText, CreateSystemText,
      CreateLine,       CreateFingering, CreateChordSymbol, CreateChordDiagram, PlaceObject,
  };
  return commands;
}
