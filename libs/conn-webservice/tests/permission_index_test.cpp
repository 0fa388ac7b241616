#include "tavo_conn_webservice/permission_index.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavo_conn_webservice {
namespace {

using Methods = std::vector<std::string>;

std::string index_of(const std::string& api_content, const std::string& shop_name = "Boutique") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n<api shopName=\"" +
         shop_name + "\">\n" + api_content + "</api>\n</prestashop>\n";
}

TEST(RepairAmpersands, KeepsEntitiesAndEscapesBareAmpersands) {
  struct Case {
    const char* text;
    const char* repaired;
  };
  const Case cases[] = {
      {"Dupont & Fils", "Dupont &amp; Fils"},
      {"a &amp; b", "a &amp; b"},
      {"caf&#233;", "caf&#233;"},
      {"x&nbsp;y", "x&nbsp;y"},
      {"&#x1F600;", "&#x1F600;"},
      {"&;", "&amp;;"},                                // nothing between "&" and ";"
      {"&abcdefghi;", "&amp;abcdefghi;"},              // nine characters
      {"&abcdefgh;", "&abcdefgh;"},                    // eight
      {"&a-b;", "&amp;a-b;"},                          // "-" cannot be in an entity name here
      {"fin &", "fin &amp;"},                          // no ";" at all
      {"& puis plus loin;", "&amp; puis plus loin;"},  // the first ";" is too far
  };
  for (const Case& c : cases) EXPECT_EQ(repair_ampersands(c.text), c.repaired) << c.text;
}

TEST(ParsePermissions, ReadsTheShopsCarelessIndex) {
  // A bare "&" and an HTML entity in the shop name, as real shops write it.
  auto map = parse_permissions(index_of(
      "<products xlink:href=\"http://shop/api/products\" get=\"true\" put=\"false\" post=\"true\" head=\"true\">\n"
      "<description xlink:href=\"x\" get=\"true\" delete=\"true\">Les &nbsp; produits &eacute;</description>\n"
      "</products>\n"
      "<tavo_meta get=\"true\"/>\n"
      "<orders get=\"TRUE\" put=\"1\" post=\"true \" delete=\"true\"></orders>\n"
      "<customers/>\n",
      "Dupont & Fils&nbsp;&copy;"));
  ASSERT_TRUE(map.has_value()) << map.error().display();
  const PermissionMap expected = {
      {"products", {"get", "post", "head"}},  // nested description (depth 3) ignored
      {"tavo_meta", {"get"}},
      {"orders", {"delete"}},  // only the exact text "true" grants
      {"customers", {}},
  };
  EXPECT_EQ(*map, expected);
}

TEST(ParsePermissions, GetPutFalseHeadGivesGetAndHead) {
  auto map = parse_permissions(index_of("<products get=\"true\" put=\"false\" head=\"true\"></products>"));
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->at("products"), (Methods{"get", "head"}));
}

TEST(ParsePermissions, RepeatedElementKeepsTheLastList) {
  auto map =
      parse_permissions(index_of("<products get=\"true\" put=\"true\"></products>\n"
                                 "<products post=\"true\"/>\n"));
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->at("products"), (Methods{"post"}));
}

TEST(ParsePermissions, MalformedAttributesAreSkipped) {
  auto map = parse_permissions(
      index_of("<products get=true put=\"true\" bare post = 'true' get=\"true\" =\"true\" \"x\" head=\"true\"/>"
               "<tavo_bulk post=\"true\" post=\"false\" xlink:href=\"/api/a>b\"/>"));
  ASSERT_TRUE(map.has_value()) << map.error().display();
  // The unquoted get=true is skipped and a later well-formed get counts; a
  // repeated attribute keeps its first value; a ">" inside a quoted value
  // does not end the tag.
  EXPECT_EQ(map->at("products"), (Methods{"put", "post", "get", "head"}));
  EXPECT_EQ(map->at("tavo_bulk"), (Methods{"post"}));
  EXPECT_EQ(map->size(), 2u);
}

TEST(ParsePermissions, DepthCountsStartAndEndTagsOnly) {
  // Comments, CDATA, processing instructions and a document type with an
  // internal subset are skipped; a stray end tag never takes the depth below 0.
  auto map = parse_permissions(
      "</stray><?xml version=\"1.0\"?><!DOCTYPE prestashop [<!ENTITY x \"y\">]>"
      "<prestashop><!-- <fake get=\"true\"/> --><api><![CDATA[<cdata get=\"true\"/>]]>"
      "<?pi <nope get=\"true\"/> ?><products get=\"true\"><a><b/></a></products></api></prestashop>");
  ASSERT_TRUE(map.has_value()) << map.error().display();
  EXPECT_EQ(*map, (PermissionMap{{"products", {"get"}}}));
}

TEST(ParsePermissions, TextWithoutElementsIsAnEmptyMap) {
  auto map = parse_permissions("Le Webservice répond & rien d'autre");
  ASSERT_TRUE(map.has_value());
  EXPECT_TRUE(map->empty());
  auto unfinished = parse_permissions("<prestashop><api><products get=\"true\">");
  ASSERT_TRUE(unfinished.has_value());  // the end of input simply ends the reading
  EXPECT_EQ(unfinished->at("products"), (Methods{"get"}));
}

TEST(ParsePermissions, SyntaxErrorsAreServerErrors) {
  for (const char* text :
       {"<prestashop><api><products get=\"true\"", "<prestashop><!-- jamais fermé", "<prestashop><![CDATA[ouvert",
        "<prestashop><api>< products/>", "<prestashop><!ELEMENT x>", "<prestashop><products get=\"true>"}) {
    auto map = parse_permissions(text);
    ASSERT_FALSE(map.has_value()) << text;
    EXPECT_EQ(map.error().kind(), tavo_core::AppError::Kind::Server);
    EXPECT_TRUE(map.error().text().starts_with("index Webservice illisible : ")) << map.error().text();
  }
}

}  // namespace
}  // namespace tavo_conn_webservice
