#include <gmock/gmock.h>

#include <cstring>

#include "broker/octets.h"
#include "idl/ImplServ.h"
#include "idl/VEKi.h"
#include "idl/VEKs.h"

namespace {

using OutChunk = VEK_VEKs_Batch::BatchOutChunk;

TEST(Generated, ARecordHasTheseOctetsInEitherByteOrder) {
  const std::string little =
      "01000000 feffffff 06000000 fffe 3dd8 00de 0180 03000000 04000000"
      "03000000 33ff00 00 01000000 00 000000 01000000 00";
  const std::string big =
      "00000001 fffffffe 00000004 d83d de00 8001 0000 00000003 00000004"
      "00000003 33ff00 00 00000001 00 000000 00000001 00";
  for (const auto& object :
       {Read<VEK_VEKi_info_wire_ob3>(little), Read<VEK_VEKi_info_wire_ob3>(big, true)}) {
    EXPECT_EQ(object.parentId, 0xFFFFFFFEu);
    EXPECT_EQ(std::u16string(object.name), u"\U0001F600");
    EXPECT_EQ(object.objType, 0x8001);
    EXPECT_EQ(object.lastTimeStamp, 4u);
    EXPECT_STREQ(object.propBag, "3\xff");
    EXPECT_EQ(Written(object), Hex(little));
  }
}

TEST(Generated, AUnionHasItsTagAndThenItsBranch) {
  const auto chunk = Read<OutChunk>("00000003 00000005 00000006", true);
  EXPECT_EQ(chunk.LoadCacheDWord().MaxRight, 6u);
  EXPECT_EQ(Written(chunk), Hex("03000000 05000000 06000000"));
  EXPECT_THROW(chunk.LoadCacheBool(), CORBA_BAD_PARAM);

  EXPECT_EQ(Written(Read<OutChunk>("63000000")), Hex("63000000"));
  EXPECT_THROW(Written(OutChunk()), CORBA_BAD_PARAM);
}

TEST(Generated, NoTruncationOfAStreamIsAccepted) {
  const auto whole =
      Octets("02000000 04000000 01000000 04000000 fffe4100 03000000 05000000 06000000");
  for (std::size_t size = 0; size < whole.length(); ++size) {
    OBInput in({whole.data(), size});
    VEK_VEKs_Batch::BatchOutStream stream;
    EXPECT_THROW(OBUnmarshal(stream, in), CORBA_MARSHAL) << size;
  }
  EXPECT_EQ(Read<VEK_VEKs_Batch::BatchOutStream>(OBOctetsToAscii(whole)).length(), 2u);
}

TEST(Generated, ABranchMayBeSetFromAnother) {
  VEK_VEKs_Batch::BatchInChunk chunk;
  VEK_VEKs_Batch::LoadCacheInStruct request;
  request.ObjectID = CORBA_wstring_dup(u"object");
  chunk.LoadCacheBool(request);
  chunk.LoadCacheString(chunk.LoadCacheBool());
  EXPECT_EQ(std::u16string(chunk.LoadCacheString().ObjectID), u"object");
}

TEST(Generated, NumbersStartAtZero) {
  alignas(VEK_VEKi_info_wire_ob) unsigned char memory[sizeof(VEK_VEKi_info_wire_ob)];
  std::memset(memory, 0xAA, sizeof memory);
  auto* const object = new (memory) VEK_VEKi_info_wire_ob;
  EXPECT_EQ(
      object->uid | object->parentId | object->objType | object->options | object->lastTimeStamp,
      0u);
  std::destroy_at(object);
}

// Peers match on these texts.
TEST(Generated, RepositoryIdsKeepTheirPrefixesAndVersions) {
  EXPECT_STREQ(VEK_vek_abuse::_OB_id, "IDL:vek.platform/VEK/vek_abuse:3.2");
  EXPECT_STREQ(ImplServ_QUVAFactoryEx::_OB_id, "IDL:vek.platform/ImplServ/QUVAFactoryEx:3.1");
  EXPECT_STREQ(VEK_VEKi_InfoCollectionListener::_OB_id, "IDL:VEK/VEKi/InfoCollectionListener:3.0");
  EXPECT_STREQ(_tc_VEK_VEKi__ObjectID_Ex->id(), "IDL:VEK/VEKi/_ObjectID_Ex:1.0");
  EXPECT_STREQ(_tc_VEK_VEKi__ObjectID_Ex->name(), "_ObjectID_Ex");
}

}  // namespace
