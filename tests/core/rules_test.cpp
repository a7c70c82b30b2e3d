/*
 * Checks how the tag rules turn a rule set, a file entry, a track number and the file's current
 * tags into the nine new tag values. It also checks how track numbers are counted over a run of
 * entries, and when a file is written. Entries are built from a path by `DeriveEntryFields`. Each
 * `DeriveNewValues` case starts from `AllCustom` and changes only what it tests, so a case's
 * expectation differs from the all-custom row only in those fields.
 */
#include "core/rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/mp3_tag_engine.h"

namespace {

// Only the full path is given; `DeriveEntryFields` fills the other fields from it, as the pipeline
// does before any rule is applied.
TListe_File Entry(const std::string& full_path) {
  TListe_File e{full_path, {}, {}, {}, {}};
  DeriveEntryFields(e);
  return e;
}

// The ninth field is the owner. No case carries "XX" into the new values: every expectation holds
// the same fixed text there instead.
const CurrentTags kCurrent{"cur title", "cur artist", "cur album", "cur comment", "1999",
                           "7",         "Rock",       "Beds",      "XX"};

// Rules that change every field, with distinct texts.
RuleSet AllCustom() {
  RuleSet r;
  // Title, artist and album have three choices (0 no change, 1 from the file or folder name, 2
  // custom text). The other groups use 1 for their custom choice, and genre and category use 2 for
  // the list selection.
  r.RGP_Nom_Titre = 2;
  r.EDT_Nom_Titre_Text = "T";
  r.RGP_Nom_Artiste = 2;
  r.EDT_Nom_Artist_Text = "Ar";
  r.RGP_Nom_Album = 2;
  r.EDT_Nom_Album_Text = "Al";
  r.RGP_Nom_Comment = 1;
  // One-letter texts built, not assigned from a literal: GCC 12 at -O3
  // reports a false -Wrestrict inside std::string for those assignments.
  r.EDT_Nom_Comment_Text = std::string(1, 'C');
  r.RGP_Nom_Date = 1;
  // The year is an integer rule turned into decimal text, so 2009 gives "2009", 0 gives "0" and
  // -45 gives "-45".
  r.EDT_Nom_Date = 2009;
  r.RGP_Nom_Track = 1;
  r.RGP_Nom_Genre = 1;
  r.EDT_Nom_Genre_Text = std::string(1, 'G');
  // The list selections only count when their group is at 2, which is why "all custom" still
  // expects "G" and "Ca".
  r.CBX_Nom_Genre_List = "Classic Rock";
  r.RGP_Nom_Category = 1;
  r.EDT_Nom_Category_Text = "Ca";
  r.CBX_Nom_Category_List = "Station ID";
  return r;
}

TEST(DeriveNewValues, EachChoiceTakesItsSource) {
  const TListe_File e = Entry("/music/The Band/01 Intro.mp3");
  struct Case {
    const char* what;
    void (*set)(RuleSet&);
    NewValues expected;
  };
  // The track number passed in is 3, so a track rule at 1 yields "3" whatever the current track
  // ("7") is. In "names and lists" the title drops ".mp3", and both artist and album take the
  // parent folder's name.
  const Case cases[] = {
      {"all no change", [](RuleSet& r) { r = RuleSet(); },
       {"cur title", "cur artist", "cur album", "cur comment", "1999", "7", "Rock", "Beds", "ZQ"}},
      {"all custom", [](RuleSet&) {}, {"T", "Ar", "Al", "C", "2009", "3", "G", "Ca", "ZQ"}},
      {"names and lists",
       [](RuleSet& r) {
         r.RGP_Nom_Titre = 1;
         r.RGP_Nom_Artiste = 1;
         r.RGP_Nom_Album = 1;
         r.RGP_Nom_Genre = 2;
         r.RGP_Nom_Category = 2;
       },
       {"01 Intro", "The Band", "The Band", "C", "2009", "3", "Classic Rock", "Station ID", "ZQ"}},
      {"negative year",
       [](RuleSet& r) { r.EDT_Nom_Date = -45; },
       {"T", "Ar", "Al", "C", "-45", "3", "G", "Ca", "ZQ"}},
      {"empty year field is 0", [](RuleSet& r) { r.EDT_Nom_Date = 0; },
       {"T", "Ar", "Al", "C", "0", "3", "G", "Ca", "ZQ"}},
      {"empty list selection gives empty values",
       [](RuleSet& r) {
         r.RGP_Nom_Genre = 2;
         r.CBX_Nom_Genre_List.clear();
         r.RGP_Nom_Category = 2;
         r.CBX_Nom_Category_List.clear();
       },
       {"T", "Ar", "Al", "C", "2009", "3", "", "", "ZQ"}},
      {"custom texts taken as they stand",
       [](RuleSet& r) {
         r.EDT_Nom_Titre_Text = "  spaced  ";
         r.EDT_Nom_Artist_Text = "";
         r.EDT_Nom_Comment_Text = std::string("a\0b", 3);
       },
       {"  spaced  ", "", "Al", std::string("a\0b", 3), "2009", "3", "G", "Ca", "ZQ"}},
      // Nothing selected (-1) or an index past the group's options: "no change".
      {"choices selecting nothing keep the current values",
       [](RuleSet& r) {
         // Values past a group's last option (3 for the three-choice groups, 2 for the others)
         // behave like -1.
         r.RGP_Nom_Titre = -1;
         r.RGP_Nom_Artiste = 3;
         r.RGP_Nom_Album = -1;
         r.RGP_Nom_Comment = 2;
         r.RGP_Nom_Date = -1;
         r.RGP_Nom_Track = 2;
         r.RGP_Nom_Genre = -1;
         r.RGP_Nom_Category = 3;
       },
       {"cur title", "cur artist", "cur album", "cur comment", "1999", "7", "Rock", "Beds", "ZQ"}},
  };
  // Each case runs on a fresh `AllCustom` copy, so no case's changes leak into the next.
  for (const Case& c : cases) {
    RuleSet rules = AllCustom();
    c.set(rules);
    EXPECT_EQ(DeriveNewValues(rules, e, 3, kCurrent), c.expected) << c.what;
  }
}

// Names are cut to 255 characters, not bytes, and never inside a multi-byte character. Each byte
// that is not valid UTF-8 becomes one "?", which counts as one character.
TEST(DeriveNewValues, NamesBecomeTagTextCutTo255Characters) {
  RuleSet rules;
  rules.RGP_Nom_Titre = 1;
  rules.RGP_Nom_Artiste = 1;
  rules.RGP_Nom_Album = 1;
  struct Case {
    std::string path;
    std::string title, folder;
  };
  const std::string long_name(300, 'n');
  // 254 ASCII characters, then "é" (2 bytes), then more: the cut keeps "é".
  const std::string utf8_long = std::string(254, 'a') + "\xC3\xA9" + "zz";
  // 300 Cyrillic letters (600 bytes) and 300 Japanese ones (900 bytes): the
  // cut counts characters, so 255 of them stay.
  std::string cyrillic, cyrillic_255, japanese, japanese_255;
  // Builds the full 300-letter names and, side by side, the 255-letter prefixes a correct cut must
  // keep.
  for (int i = 0; i < 300; ++i) {
    cyrillic += "\xD0\x96";
    japanese += "\xE6\x97\xA5";
    if (i < 255) {
      cyrillic_255 += "\xD0\x96";
      japanese_255 += "\xE6\x97\xA5";
    }
  }
  // 254 ASCII characters, then an emoji of 4 bytes standing across byte 255.
  const std::string emoji_long = std::string(254, 'e') + "\xF0\x9F\x8E\xB5" + "x";
  const Case cases[] = {
      {"/m/Caf\xC3\xA9 \xE2\x82\xAC/B\xC3\xA9la.mp3", "B\xC3\xA9la", "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"/m/\xD0\x9C\xD1\x83\xD0\xBC\xD0\xB8\xD0\xB9/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.mp3",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xD0\x9C\xD1\x83\xD0\xBC\xD0\xB8\xD0\xB9"},
      {"/m/Bad\xFF/x\x80y.mp3", "x?y", "Bad?"},
      {"/m/" + long_name + "/" + long_name + ".mp3", std::string(255, 'n'), std::string(255, 'n')},
      {"/m/" + std::string(255, 'f') + "/" + std::string(255, 't') + ".mp3", std::string(255, 't'),
       std::string(255, 'f')},
      {"/m/" + utf8_long + "/" + utf8_long + ".mp3", std::string(254, 'a') + "\xC3\xA9",
       std::string(254, 'a') + "\xC3\xA9"},
      {"/m/" + cyrillic + "/" + japanese + ".mp3", japanese_255, cyrillic_255},
      {"/m/" + emoji_long + "/" + emoji_long + ".mp3", std::string(254, 'e') + "\xF0\x9F\x8E\xB5",
       std::string(254, 'e') + "\xF0\x9F\x8E\xB5"},
      // Bytes that are no UTF-8 count one character each, as their "?".
      {"/m/" + std::string(300, '\xFF') + "/" + std::string(300, '\xFF') + ".mp3", std::string(255, '?'),
       std::string(255, '?')},
      {"/a.mp3", "a", ""},
  };
  for (const Case& c : cases) {
    // Only the three name rules are set, so the empty current tags and the track number 1 do not
    // affect the checked fields.
    const NewValues v = DeriveNewValues(rules, Entry(c.path), 1, CurrentTags{});
    EXPECT_EQ(v.NewTitle, c.title) << c.path;
    EXPECT_EQ(v.NewArtist, c.folder) << c.path;
    EXPECT_EQ(v.NewAlbum, c.folder) << c.path;
  }
}

// A counter keeps only the previous entry's folder path. The same path continues the count; any
// other path restarts at 1, even a folder seen earlier. Entries without a folder share one empty
// path, which differs from the root "/".
TEST(TrackCounter, NumbersRunsOfTheSameFolderPath) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"discs of two albums share a name but not a path",
       {"/A/CD1/a.mp3", "/A/CD1/b.mp3", "/B/CD1/c.mp3", "/B/CD1/d.mp3", "/B/CD2/e.mp3"},
       {1, 2, 1, 2, 1}},
      {"a parent and its subfolder of the same name", {"/x/x/a", "/x/x/b", "/x/c", "/x/x/d"}, {1, 2, 1, 1}},
      {"a folder coming back starts again", {"/X/1.mp3", "/X/2.mp3", "/Y/1.mp3", "/X/3.mp3"}, {1, 2, 1, 1}},
      {"the same folder listed twice in a row continues",
       {"/f/a", "/f/b", "/f/c", "/f/a", "/f/b", "/f/c"},
       {1, 2, 3, 4, 5, 6}},
      {"paths differing in case are different", {"/cd/a", "/CD/b", "/cd/c"}, {1, 1, 1}},
      {"files of the root folder", {"/a.mp3", "/b.mp3", "/x/c.mp3"}, {1, 2, 1}},
      {"entries without a folder", {"a.mp3", "b.mp3", "/a.mp3"}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    TrackCounter counter;
    std::vector<int> got;
    for (const std::string& p : c.paths) got.push_back(counter.Next(Entry(p)));
    EXPECT_EQ(got, c.numbers) << c.what;
  }
}

// The comparison uses the path bytes before conversion to tag text. Otherwise "\xFF" and "\xFE"
// would both read "?" and the second file would get 2.
TEST(TrackCounter, ComparesFolderPathsAsRawBytes) {
  // Two names that give the same tag text ("?") are still two folders.
  TrackCounter counter;
  EXPECT_EQ(counter.Next(Entry("/\xFF/a.mp3")), 1);
  EXPECT_EQ(counter.Next(Entry("/\xFE/b.mp3")), 1);
  EXPECT_EQ(counter.Next(Entry("/\xFE/c.mp3")), 2);
}

// For these paths the preview gives the same numbers a `TrackCounter` run over the whole list
// would.
TEST(PreviewTrackNumber, FollowsTheFolderPathsOfTheBatchRun) {
  std::vector<TListe_File> files;
  for (const char* p : {"/A/CD1/a", "/A/CD1/b", "/B/CD1/c", "/B/CD1/d"}) files.push_back(Entry(p));
  const int expected[] = {1, 2, 1, 2};
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(PreviewTrackNumber(files, i), expected[i]) << i;
}

// An entry whose full path appeared earlier gets the number of that first entry. The second "/f/a"
// is 1 here, where a counter run in order would give 4. An index past the end, or an empty list,
// gives 0.
TEST(PreviewTrackNumber, CountsUpToTheFirstEntryWithTheSamePath) {
  std::vector<TListe_File> files;
  for (const char* p : {"/f/a", "/f/b", "/f/c", "/f/a", "/f/b", "/f/c", "/g/x"}) files.push_back(Entry(p));
  const int expected[] = {1, 2, 3, 1, 2, 3, 1};
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(PreviewTrackNumber(files, i), expected[i]) << i;
  }
  EXPECT_EQ(PreviewTrackNumber(files, files.size()), 0);
  EXPECT_EQ(PreviewTrackNumber({}, 0), 0);
}

// `RGP_Tag` 0 always writes, 1 writes only when the tags would change, and -1 or 2 never write.
TEST(WriteDecision, ForceSkipOrNothingSelected) {
  const TListe_File e = Entry("/m/Album/a.mp3");
  RuleSet no_change;  // all eight rules at "no change"
  const CurrentTags untagged{};
  const NewValues same = DeriveNewValues(no_change, e, 1, untagged);
  // The cases below assume that "same" matches the current tags and "differs" does not. These
  // asserts stop the test if the derivation breaks that.
  ASSERT_TRUE(IsAlreadyTagged(untagged, same));

  RuleSet title_from_name;
  title_from_name.RGP_Nom_Titre = 1;
  const NewValues differs = DeriveNewValues(title_from_name, e, 1, untagged);
  ASSERT_FALSE(IsAlreadyTagged(untagged, differs));

  struct Case { int rgp_tag; bool write_same; bool write_differs; };
  const Case cases[] = {{0, true, true}, {1, false, true}, {-1, false, false}, {2, false, false}};
  for (const Case& c : cases) {
    RuleSet r;
    r.RGP_Tag = c.rgp_tag;
    EXPECT_EQ(ShouldWrite(r, untagged, same), c.write_same) << c.rgp_tag;
    EXPECT_EQ(ShouldWrite(r, untagged, differs), c.write_differs) << c.rgp_tag;
  }
}

// The comparison is exact byte equality on the eight fields before the owner. A genre reference
// such as "(17)" is compared as plain text, not mapped to a genre name.
TEST(IsAlreadyTagged, ComparesEightFieldsExactlyAndIgnoresTheOwner) {
  const NewValues base{"t", "ar", "al", "c", "2009", "1", "Rock", "Beds", "ZQ"};
  const CurrentTags equal{"t", "ar", "al", "c", "2009", "1", "Rock", "Beds", "someone else"};
  EXPECT_TRUE(IsAlreadyTagged(equal, base));
  std::string CurrentTags::*fields[] = {&CurrentTags::TagTitle,   &CurrentTags::TagArtist,
                                        &CurrentTags::TagAlbum,   &CurrentTags::TagComment,
                                        &CurrentTags::TagYear,    &CurrentTags::TagTrack,
                                        &CurrentTags::TagGenre,   &CurrentTags::TagCategory};
  for (auto field : fields) {
    CurrentTags changed = equal;
    // Appending a space to one field at a time shows that each of the eight fields takes part in
    // the comparison.
    changed.*field = equal.*field + " ";
    EXPECT_FALSE(IsAlreadyTagged(changed, base)) << equal.*field;
  }
  CurrentTags lower = equal;
  lower.TagGenre = "rock";  // case matters
  EXPECT_FALSE(IsAlreadyTagged(lower, base));
  CurrentTags reference = equal;
  reference.TagGenre = "(17)";
  NewValues custom = base;
  custom.NewGenre = "(17)";
  EXPECT_TRUE(IsAlreadyTagged(reference, custom));
  CurrentTags with_nul = equal;
  // The embedded NUL makes a two-byte string, so it is not equal to "t".
  with_nul.TagTitle = std::string("t\0", 2);
  EXPECT_FALSE(IsAlreadyTagged(with_nul, base));
}

TEST(CurrentTagsOf, CopiesTheEngineFields) {
  Mp3TagEngine engine;
  engine.TagTitle = "1";
  engine.TagArtist = "2";
  engine.TagAlbum = "3";
  engine.TagComment = "4";
  engine.TagYear = "5";
  engine.TagTrack = "6";
  engine.TagGenre = "7";
  engine.TagCategory = "8";
  engine.TagOwner = "9";
  // All nine fields are copied in order, the owner included, even though `IsAlreadyTagged` ignores
  // it.
  EXPECT_EQ(CurrentTagsOf(engine), (CurrentTags{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

}  // namespace
