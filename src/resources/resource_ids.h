#pragma once
// Resource numbers of the menu bar, the dialogs and their controls, and the
// menu command numbers. The numbers are the ones the program has always
// used; the string table is keyed by command number.

namespace qe {

namespace res {
constexpr int MainMenu = 105;
constexpr int ConsoleDialog = 102;
constexpr int LevelLoadDialog = 108;
constexpr int Export3dsDialog = 111;
constexpr int AboutDialog = 112;
constexpr int InstancePropertiesDialog = 117;
constexpr int PositionDialog = 118;
constexpr int NameDialog = 119;
// Child window id of the main window's status bar.
constexpr int StatusBar = 101;
// String-table entry shown for greyed menu items.
constexpr int BlankHelpString = 1;
}  // namespace res

// Menu command numbers (menu 105).
namespace cmd {
constexpr int LoadLevel = 40011;
constexpr int CloseLevel = 40045;
constexpr int SaveLevel = 40032;
constexpr int ExportSelection = 40012;
constexpr int ExportSelectionGltf = 40100;  // glTF export, beside the .3ds one
constexpr int Exit = 40002;
constexpr int Undo = 40043;
constexpr int Redo = 40044;
constexpr int Delete = 40036;
constexpr int Clone = 40037;
constexpr int Warp = 40039;
constexpr int ConstrainToTerrain = 40038;
constexpr int HighlightSelection = 40013;
constexpr int ZBufferSelection = 40053;
constexpr int NextBookmark = 40048;
constexpr int ToggleBookmark = 40041;
constexpr int RotateAroundLocal = 40059;
constexpr int EditInstance = 40051;
constexpr int GotoLocation = 40050;
constexpr int CenterOnPrimary = 40052;
constexpr int CenterOnSelection = 40046;
constexpr int WalkingMode = 40042;
constexpr int ViewerSpeed = 40061;
constexpr int FullscreenMode = 40016;
constexpr int ToggleMenubar = 40017;
constexpr int GeomNormal = 40026;
constexpr int GeomClasses = 40030;
constexpr int GeomInvisible = 40028;
constexpr int GeomPhysics = 40029;
constexpr int GeomOcclusion = 40034;
constexpr int GeomOther = 40027;
constexpr int NonVisibleWireframe = 40040;
constexpr int SelectSubobjects = 40058;
constexpr int CopyMesh = 40062;
constexpr int DeleteMeshes = 40064;
constexpr int AutoMoveSubobjects = 40056;
constexpr int RecalculateSubobjects = 40057;
constexpr int RegenerateTerrain = 40054;
constexpr int ExtractLevelInfo = 40031;
constexpr int DisplayFPS = 40014;
constexpr int DisplayLocation = 40015;
constexpr int Fog = 40005;
constexpr int TerrainShadows = 40006;
constexpr int ObjectShadows = 40008;
constexpr int FreezeFrustum = 40004;
constexpr int DrawTerrainObjects = 40020;
constexpr int DrawOutline = 40003;
constexpr int FreezeUpdate = 40001;
constexpr int AlternateSelection = 40033;
constexpr int OnscreenHelp = 40009;
constexpr int About = 40018;
}  // namespace cmd

// Dialog control ids. IdOk (1) and IdCancel (2) are the usual buttons.
namespace ctl {
constexpr int Static = -1;  // labels nobody addresses
// Console (102)
constexpr int ConsoleText = 1003;
constexpr int JumpToObject = 1000;
constexpr int JumpToPrevious = 1018;
constexpr int UpdateValues = 1022;
// Level Load Options (108)
constexpr int TextureDetail = 1007;
constexpr int HighTerrainTextures = 1024;
constexpr int CompressedTextures = 1009;
constexpr int LoadBumpmaps = 1011;
constexpr int LoadAllInstances = 1021;
// Export 3DS Options (111)
constexpr int CenterObjects = 1020;
constexpr int ExportValues = 1036;
constexpr int ShortNames = 1027;
constexpr int FullTextureNames = 1037;
constexpr int ExtractBumpmaps = 1010;
// About (112)
constexpr int AboutTitle = 1025;
// Instance Properties (117) and Position (118)
constexpr int PositionX = 1032;
constexpr int PositionY = 1004;
constexpr int PositionZ = 1005;
constexpr int RotationX = 1033;
constexpr int RotationY = 1006;
constexpr int RotationZ = 1007;
constexpr int Scale = 1034;
constexpr int InstanceName = 1035;
// Name (119)
constexpr int NameEdit = 1038;
}  // namespace ctl

}  // namespace qe
